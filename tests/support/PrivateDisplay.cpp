/*
 * Forks Xvfb with -displayfd naming a pipe's write end. The server writes the display number it
 * chose there, and the parent reads it up to the newline and sets DISPLAY. StartPrivateDisplay
 * keeps the result in a function-local static, so the server starts at most once per process and
 * later calls return that first answer.
 */
#include "PrivateDisplay.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace testenv {

namespace {

bool StartXvfb() {
  int fds[2];
  if (pipe(fds) != 0) return false;
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    // The server gets SIGTERM when the test process dies.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    close(fds[0]);
    int devnull = open("/dev/null", O_RDWR);
    if (devnull >= 0) {
      dup2(devnull, 1);
      dup2(devnull, 2);
    }
    std::string fd = std::to_string(fds[1]);
    // -noreset: no reset (and rebuilt listening sockets) whenever the last
    // client leaves between two programs a test starts.
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-noreset", "-screen", "0", "1280x1024x24",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  // Each byte is waited for up to 20 s; silence, or the pipe's end after a failed exec, leaves the
  // number short or empty.
  while (poll(&p, 1, 20000) > 0) {
    char c;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (number.empty()) {
    kill(pid, SIGTERM);
    return false;
  }
  setenv("DISPLAY", (":" + number).c_str(), 1);
  unsetenv("WAYLAND_DISPLAY");
  return true;
}

}  // namespace

bool StartPrivateDisplay() {
  static const bool started = StartXvfb();
  return started;
}

bool XServerRequired() {
  const char* required = std::getenv("DUNSELLOW_REQUIRE_X");
  return required && std::string(required) == "1";
}

}  // namespace testenv
