// A stand-in for the built game, named "orvex" like the real one so that the
// process-name test sees it. It reads what to do from "orvex.standin" beside its
// own executable, one step a line, and records how it was started in
// "orvex.started" there (arguments, working folder, environment and the
// descriptors it was given).
//
//   version TEXT        printed for --version (default "0.0.0-standin")
//   version-sleep MS    sleeps before answering --version
//   print TEXT          writes TEXT ("\n" for a line break, "\t" for a tab) to the
//                       standard output
//   hold-output         leaves a child behind that holds the output streams open
//                       for 60 s; its process ID goes to "orvex.holder"
//   write PATH TEXT     writes TEXT ("\n" for a line break) to PATH, relative to
//                       the working folder
//   sleep MS            sleeps
//   wait-for PATH       waits until PATH exists (at most 30 s)
//   exit CODE           exits with CODE (default 0 at the end of the steps)
//   signal NUMBER       ends itself with that signal
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

std::string unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == 't')) {
            out += text[i + 1] == 'n' ? '\n' : '\t';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The descriptors open at the start, before the stand-in opens any of its own.
std::vector<int> given_descriptors() {
    std::vector<int> open;
    for (int fd = 0; fd < 1024; ++fd)
        if (::fcntl(fd, F_GETFD) != -1) open.push_back(fd);
    return open;
}

// Written aside and renamed, so that a test that sees the record sees all of it.
void record_start(const fs::path& folder, int argc, char** argv, const std::vector<int>& descriptors) {
    const fs::path record = folder / "orvex.started";
    const fs::path partial = folder / "orvex.started.partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        for (int i = 1; i < argc; ++i) out << "arg " << argv[i] << '\n';
        std::error_code error;
        out << "cwd " << fs::current_path(error).string() << '\n';
        for (char** variable = environ; *variable; ++variable) out << "env " << *variable << '\n';
        for (const int fd : descriptors) out << "fd " << fd << '\n';
    }
    std::error_code error;
    fs::rename(partial, record, error);
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<int> descriptors = given_descriptors();
    const fs::path folder = fs::read_symlink("/proc/self/exe").parent_path();
    std::ifstream steps(folder / "orvex.standin");
    const bool asks_version = argc > 1 && std::string(argv[1]) == "--version";
    if (!asks_version) record_start(folder, argc, argv, descriptors);

    std::string version = "0.0.0-standin";
    int version_sleep_ms = 0;
    std::string line;
    while (std::getline(steps, line)) {
        std::istringstream words(line);
        std::string verb, rest;
        words >> verb;
        std::getline(words >> std::ws, rest);
        if (verb == "version") {
            version = rest;
        } else if (verb == "version-sleep") {
            version_sleep_ms = std::stoi(rest);
        } else if (asks_version) {
            continue;
        } else if (verb == "write") {
            const auto space = rest.find(' ');
            const std::string path = rest.substr(0, space);
            const std::string text = space == std::string::npos ? "" : rest.substr(space + 1);
            std::ofstream(path, std::ios::binary | std::ios::trunc) << unescape(text);
        } else if (verb == "sleep") {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(rest)));
        } else if (verb == "wait-for") {
            for (int i = 0; i < 3000 && !fs::exists(rest); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } else if (verb == "print") {
            std::cout << unescape(rest) << std::flush;
        } else if (verb == "hold-output") {
            std::cout.flush();
            if (const pid_t holder = ::fork(); holder == 0) {
                ::sleep(60);
                ::_exit(0);
            } else {
                std::ofstream(folder / "orvex.holder") << holder << '\n';
            }
        } else if (verb == "exit") {
            return std::stoi(rest);
        } else if (verb == "signal") {
            std::signal(std::stoi(rest), SIG_DFL);
            ::raise(std::stoi(rest));
        }
    }
    if (asks_version) {
        std::this_thread::sleep_for(std::chrono::milliseconds(version_sleep_ms));
        std::cout << version << '\n';
    }
    return 0;
}
