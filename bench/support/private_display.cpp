#include "private_display.h"

#include "bench_run.h"
#include "common/unique_fd.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

// Last: Xlib defines words such as Status and None as macros.
#include <X11/Xlib.h>

namespace orvex::bench {
namespace {

// Ends the group led by `pid` (politely, then for sure) and reaps its leader.
void end_group(pid_t pid) {
    ::kill(-pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) != 0) {
            ::kill(-pid, SIGKILL);  // anything the server left behind
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(-pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
}

}  // namespace

PrivateDisplay::PrivateDisplay() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw Failure("cannot make a pipe for Xvfb");
    UniqueFd read_end(fds[0]);
    UniqueFd write_end(fds[1]);
    const std::string fd_text = std::to_string(fds[1]);
    pid_ = ::fork();
    if (pid_ < 0) throw Failure("cannot start Xvfb");
    if (pid_ == 0) {
        // Its own group, out of reach of the terminal's Ctrl-C: the owner ends it.
        ::setsid();
        ::fcntl(fds[1], F_SETFD, 0);
        // It tries display numbers until one is free, complaining of each taken one.
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) ::dup2(null, STDERR_FILENO);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd_text.c_str(), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    write_end.reset();
    std::string number;
    char c;
    while (::read(read_end.get(), &c, 1) == 1 && c != '\n') number += c;
    if (number.empty()) {
        end_group(pid_);
        throw Failure("Xvfb did not start (is the xvfb package installed?)");
    }
    name_ = ":" + number;
}

PrivateDisplay::~PrivateDisplay() { end_group(pid_); }

void PrivateDisplay::park_pointer() const {
    Display* display = XOpenDisplay(name_.c_str());
    if (!display) throw Failure("cannot open the display " + name_);
    XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, 0, 0);
    XSync(display, False);
    XCloseDisplay(display);
}

}  // namespace orvex::bench
