"""The asset protocol serves the install's screenshots and game icon only."""
import base64
import os

import pytest

# A 1 x 1 PNG.
PNG = base64.b64decode(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==")


def load_image(launcher, url):
    return launcher.driver.execute_async_script(
        """const [url, done] = arguments;
        const img = new Image();
        img.onload = () => done('loaded');
        img.onerror = () => done('refused');
        img.src = url;""", url)


def asset_url(launcher, path):
    return launcher.driver.execute_script("return window.__ORVEX__.assetUrl(arguments[0])", path)


@pytest.fixture
def install(home):
    root = os.path.join(home, "my game")
    for folder in ("screenshots", "work/icon", "other", "work/build"):
        os.makedirs(os.path.join(root, folder))
        with open(os.path.join(root, folder, "shot.png"), "wb") as f:
            f.write(PNG)
    os.symlink(os.path.join(root, "other", "shot.png"), os.path.join(root, "screenshots", "out.png"))
    os.symlink(os.path.join(root, "screenshots", "shot.png"), os.path.join(root, "other", "in.png"))
    return root


def test_screenshots_and_icon_load(launcher, install):
    for path in ("screenshots/shot.png", "work/icon/shot.png"):
        assert load_image(launcher, asset_url(launcher, os.path.join(install, path))) == "loaded", path


@pytest.mark.parametrize("path", [
    "other/shot.png",                 # the same name elsewhere
    "work/build/shot.png",
    "other/../screenshots/shot.png",  # a ".." segment, although it would lead into scope
    "screenshots/./shot.png",
    "screenshots/out.png",            # a link that leads out
    "screenshots",                    # a folder
    "screenshots/missing.png",
])
def test_everything_else_is_refused(launcher, install, path):
    assert load_image(launcher, asset_url(launcher, install + "/" + path)) == "refused"


def test_link_into_scope_resolves_to_its_target(launcher, install):
    # Matched by where it really is: a link from elsewhere to a screenshot loads.
    assert load_image(launcher, asset_url(launcher, os.path.join(install, "other", "in.png"))) == "loaded"
