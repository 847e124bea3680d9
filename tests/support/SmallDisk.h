#pragma once
// A disk of a few megabytes for a test: a tmpfs mounted in a mount
// namespace of a child process's own, so nothing is left mounted however
// the test ends.
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "TestEnvironment.h"

namespace testenv {

// Runs `body` in a child process in a mount namespace of its own (its
// mounts gone when it ends); what it answers comes back here.
inline std::string InAMountNamespace(const std::function<std::string()>& body) {
  int out[2];
  if (::pipe(out) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child < 0) return "no child";
  if (child == 0) {
    ::close(out[0]);
    std::string answer;
    if (::unshare(CLONE_NEWNS) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
      answer = std::string("no mount namespace: ") + std::strerror(errno);
    } else if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      answer = std::string("no private mounts: ") + std::strerror(errno);
    } else {
      answer = body();
    }
    (void)!::write(out[1], answer.data(), answer.size());
    ::_exit(0);
  }
  ::close(out[1]);
  std::string answer;
  char buffer[512];
  ssize_t n;
  while ((n = ::read(out[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0) answer.append(buffer, size_t(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return answer;
}

// Runs `body` in a child process on a file system of its own of `bytes`
// (tmpfs, in a mount namespace of the child's, gone when it ends), with
// `disk` its folder; what it answers comes back here.
inline std::string OnASmallDisk(size_t bytes, const std::function<std::string(const std::filesystem::path& disk)>& body) {
  const std::filesystem::path disk = MakeTempDir("disk");
  return InAMountNamespace([&]() -> std::string {
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, ("size=" + std::to_string(bytes)).c_str()) != 0)
      return std::string("no small disk: ") + std::strerror(errno);
    return body(disk);
  });
}

}  // namespace testenv
