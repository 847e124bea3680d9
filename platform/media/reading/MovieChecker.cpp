#include "reading/MovieChecker.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>

extern "C" {
#include <libavutil/error.h>
}

#include "reading/OpenBudget.h"

#if defined(__SANITIZE_ADDRESS__)
#define DUNSELLOW_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DUNSELLOW_LEAK_CHECKED 1
#endif
#endif
#if defined(DUNSELLOW_LEAK_CHECKED)
#include <sanitizer/lsan_interface.h>
#endif

extern char** environ;

namespace media {

namespace {

constexpr char kProgram[] = "dunsellow-movie-checker";
// How often a wait looks at the open's stop.
constexpr int kLookMs = 10;
// A child killed has left within this; one just forked has said who it is.
constexpr int kGoneMs = 2000;
// Folders above the binary that holds this code: a plug-in lies deepest,
// <lib>/Dunsellow.app/Contents/Modules/<name>.bundle/Contents/MacOS.
constexpr int kLevelsUp = 12;

std::string Parent(const std::string& dir) {
  const size_t slash = dir.find_last_of('/');
  return slash == std::string::npos || slash == 0 ? std::string() : dir.substr(0, slash);
}

// The checker lies in the suite's library folder, as the run path of every
// program and plug-in of it says: build/lib beside the staged bundle,
// <prefix>/lib/dunsellow/lib when installed. Found above the binary that
// holds this code, wherever that lies in either tree (tests and benches
// under build/ too).
std::string FindProgram() {
  Dl_info info{};
  std::string binary;
  if (::dladdr(reinterpret_cast<void*>(&FindProgram), &info) && info.dli_fname && *info.dli_fname)
    binary = info.dli_fname;
  char real[PATH_MAX];
  if (binary.empty() || binary.find('/') == std::string::npos) binary = "/proc/self/exe";
  if (!::realpath(binary.c_str(), real)) return {};
  std::string dir = Parent(real);
  for (int level = 0; level < kLevelsUp && !dir.empty(); ++level, dir = Parent(dir)) {
    const std::string candidate = dir + "/lib/" + kProgram;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// The checker this copy of the layer started: its end of the socket the
// requests go down.
struct Checker {
  std::mutex mutex;
  std::string program;
  int socket = -1;
  pid_t pid = -1;
  bool told = false;  // that there is none was said
};

Checker& TheChecker() {
  // Kept for the life of the process: threads may still ask while the
  // program ends. A plug-in that holds this code may be unloaded first,
  // and the only pointer to it with the plug-in: the leak checker is told.
  static Checker* checker = [] {
    Checker* made = new Checker;
#if defined(DUNSELLOW_LEAK_CHECKED)
    __lsan_ignore_object(made);
#endif
    return made;
  }();
  return *checker;
}

void CloseLocked(Checker& c) {
  if (c.socket >= 0) ::close(c.socket);
  c.socket = -1;
  if (c.pid > 0) ::waitpid(c.pid, nullptr, WNOHANG);
  c.pid = -1;
}

// 0, or the system's error.
int StartLocked(Checker& c) {
  if (c.program.empty()) c.program = FindProgram();
  if (c.program.empty()) {
    if (!c.told) std::fprintf(stderr, "media: no %s beside the suite's libraries: no file is opened\n", kProgram);
    c.told = true;
    return ENOENT;
  }
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return errno;
  // Its end becomes its descriptor 3: moved clear of 0 to 3 first.
  const int theirs = ::fcntl(pair[1], F_DUPFD_CLOEXEC, 10);
  ::close(pair[1]);
  if (theirs < 0) {
    ::close(pair[0]);
    return errno;
  }
  posix_spawn_file_actions_t files;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&files, theirs, 3);
  posix_spawnattr_init(&attributes);
  // Nothing of the program's signal handling, and no terminal's signals.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  char serve[] = "--serve";
  char* argv[] = {c.program.data(), serve, nullptr};
  pid_t pid = -1;
  const int err = ::posix_spawn(&pid, c.program.c_str(), &files, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attributes);
  ::close(theirs);
  if (err != 0) {
    ::close(pair[0]);
    if (!c.told) std::fprintf(stderr, "media: %s cannot be started: %s\n", kProgram, std::strerror(err));
    c.told = true;
    return err;
  }
  c.socket = pair[0];
  c.pid = pid;
  return 0;
}

// The file and the child's end of the reply socket, to the checker.
int Ask(Checker& c, int file, int reply, const std::string& path) {
  iovec part{const_cast<char*>(path.data()), path.size()};
  alignas(cmsghdr) char control[CMSG_SPACE(2 * sizeof(int))] = {};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  cmsghdr* handed = CMSG_FIRSTHDR(&message);
  handed->cmsg_level = SOL_SOCKET;
  handed->cmsg_type = SCM_RIGHTS;
  handed->cmsg_len = CMSG_LEN(2 * sizeof(int));
  const int fds[2] = {file, reply};
  std::memcpy(CMSG_DATA(handed), fds, sizeof fds);
  for (;;) {
    if (::sendmsg(c.socket, &message, MSG_NOSIGNAL) >= 0) return 0;
    if (errno != EINTR) return errno;
  }
}

// What the child says, each its own message: "pid N" with its pidfd, then
// "result N".
struct Said {
  int pidfd = -1;
  bool resulted = false;
  int result = 0;
  bool gone = false;  // its end is closed
};

bool Number(std::string_view text, std::string_view key, long long* value) {
  if (text.size() <= key.size() || text.substr(0, key.size()) != key) return false;
  text.remove_prefix(key.size());
  while (!text.empty() && (text.back() == '\n')) text.remove_suffix(1);
  const auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return err == std::errc() && end == text.data() + text.size();
}

void Hear(int reply, Said* said) {
  char text[64];
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  iovec part{text, sizeof text};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  const ssize_t n = ::recvmsg(reply, &message, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);
  if (n < 0) {
    if (errno != EINTR && errno != EAGAIN) said->gone = true;
    return;
  }
  if (n == 0) {
    said->gone = true;
    return;
  }
  int handed = -1;
  for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c))
    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS && c->cmsg_len >= CMSG_LEN(sizeof(int)))
      std::memcpy(&handed, CMSG_DATA(c), sizeof handed);
  const std::string_view line(text, size_t(n));
  long long value = 0;
  if (Number(line, "pid ", &value) && handed >= 0 && said->pidfd < 0) {
    said->pidfd = handed;
    return;
  }
  if (handed >= 0) ::close(handed);
  if (Number(line, "result ", &value) && value <= 0 && value > INT32_MIN) {
    said->resulted = true;
    said->result = int(value);
  }
}

// Ends the child, and waits until it has left.
void Kill(const Said& said) {
  if (said.pidfd < 0) return;
  ::syscall(SYS_pidfd_send_signal, said.pidfd, SIGKILL, nullptr, 0);
  pollfd gone{said.pidfd, POLLIN, 0};
  while (::poll(&gone, 1, kGoneMs) < 0 && errno == EINTR) {
  }
}

int Wait(int reply, const std::atomic<bool>* stop) {
  Said said;
  int verdict = 0;
  int waitedForPid = 0;
  for (;;) {
    if (stop && stop->load() && (said.pidfd >= 0 || said.gone || waitedForPid >= kGoneMs)) {
      verdict = AVERROR_EXIT;
      break;
    }
    pollfd ready{reply, POLLIN, 0};
    const int n = ::poll(&ready, 1, kLookMs);
    if (n > 0) Hear(reply, &said);
    if (stop && stop->load() && said.pidfd < 0) waitedForPid += kLookMs;
    if (said.resulted) {
      verdict = said.result < 0 && said.result != AVERROR(ENOMEM) ? said.result : said.result < 0 ? kOverBudget : 0;
      break;
    }
    if (said.gone) {
      verdict = kOverBudget;  // ended by the kernel at its budget, or died
      break;
    }
  }
  if (!said.resulted || verdict == AVERROR_EXIT) Kill(said);
  if (said.pidfd >= 0) ::close(said.pidfd);
  return verdict;
}

}  // namespace

int CheckInChecker(int fd, const std::string& path, const std::atomic<bool>* stop) {
  if (path.size() > PATH_MAX) return AVERROR(ENAMETOOLONG);
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return AVERROR(errno);
  int err = 0;
  {
    Checker& c = TheChecker();
    std::lock_guard lock(c.mutex);
    // A checker that went (killed from outside) is started again, once.
    for (int tries = 0; tries < 2; ++tries) {
      if (c.socket < 0 && (err = StartLocked(c)) != 0) break;
      if ((err = Ask(c, fd, pair[1], path)) == 0) break;
      CloseLocked(c);
    }
  }
  ::close(pair[1]);
  if (err != 0) {
    ::close(pair[0]);
    return AVERROR(err);
  }
  const int verdict = Wait(pair[0], stop);
  ::close(pair[0]);
  return verdict;
}

}  // namespace media
