"""Small helpers of the page tests: stand-in programs on PATH, scripted replies,
queued chooser answers and screenshots."""
import json
import os
import shutil
import stat

from conftest import BINARY, BUILD, artifact_path

STANDIN_GAME = os.path.join(BUILD, "tests", "standin", "orvex")


def copied_launcher(home, files):
    """A copy of the launcher with a resource folder of its own, holding `files`
    ({path inside the folder: text}); returns the copy's path."""
    tree = os.path.join(home, "t")
    resources = os.path.join(tree, "lib", "ORVEX Recomp")
    for name, text in files.items():
        path = os.path.join(resources, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)
    binary = os.path.join(tree, "bin", "orvex-recomp-launcher")
    os.makedirs(os.path.dirname(binary), exist_ok=True)
    shutil.copy2(BINARY, binary)
    return binary


def stand_in_programs(home, programs):
    """Writes shell stand-ins ({name: script body}) into HOME/bin; returns a PATH with them first."""
    folder = os.path.join(home, "bin")
    os.makedirs(folder, exist_ok=True)
    for name, body in programs.items():
        path = os.path.join(folder, name)
        with open(path, "w") as f:
            f.write("#!/bin/sh\n" + body + "\n")
        os.chmod(path, stat.S_IRWXU)
    return folder + os.pathsep + os.environ["PATH"]


def write_lines(home, name, lines):
    path = os.path.join(home, name)
    with open(path, "w") as f:
        for line in lines:
            f.write(json.dumps(line) + "\n")
    return path


def scripted(home, *replies):
    """Scripted replies; every use says why the real command cannot serve."""
    return write_lines(home, "replies.jsonl", replies)


def chooser_answers(home, *answers):
    return write_lines(home, "answers.jsonl", answers)


def screenshot(launcher, name):
    launcher.driver.execute_async_script(
        "const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));")
    launcher.driver.get_screenshot_as_file(artifact_path(name))


def text(launcher, element_id):
    return launcher.js("return document.getElementById(arguments[0]).textContent", element_id)


def click(launcher, element_id):
    launcher.driver.find_element("id", element_id).click()


def stand_in_game(build, steps):
    """Puts the stand-in game into the folder with its steps (one a line); returns the folder."""
    os.makedirs(build, exist_ok=True)
    shutil.copy2(STANDIN_GAME, os.path.join(build, "orvex"))
    with open(os.path.join(build, "orvex.standin"), "w") as f:
        f.write("".join(step + "\n" for step in steps))
    return build
