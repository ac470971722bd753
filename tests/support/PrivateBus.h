#pragma once

// A session bus of a test's own: a dbus-daemon listening on a socket in a temporary folder,
// started with --nofork and --print-address, and ended by its process id when the bus goes (or at
// end()). Tests point the desktop media controls at address() and play the desktop with a
// connection of their own.

#include "support/TempDir.h"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

class PrivateBus {
  public:
    PrivateBus() {
        int out[2];
        if (pipe(out) != 0) {
            return;
        }
        const std::string listen = "--address=unix:dir=" + dir_.path().string();
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            const int quiet =
                open("/dev/null", O_WRONLY); // its notices (such as the fd limit it cannot raise)
            dup2(quiet, STDERR_FILENO);
            close(out[0]);
            close(out[1]);
            execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", listen.c_str(), "--print-address",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        FILE* in = fdopen(out[0], "r");
        char line[512] = {};
        if (in != nullptr && std::fgets(line, sizeof line, in) != nullptr) {
            address_ = line;
            while (!address_.empty() && (address_.back() == '\n' || address_.back() == '\r')) {
                address_.pop_back();
            }
        }
        if (in != nullptr) {
            std::fclose(in);
        }
    }
    ~PrivateBus() { end(); }

    const std::string& address() const { return address_; }
    void end() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

  private:
    testsupport::TempDir dir_;
    pid_t pid_ = -1;
    std::string address_;
};

} // namespace testsupport
