// dunsellow-movie-checker --serve: the movie checker (MovieChecker.h). It
// waits on descriptor 3, a socket from the program that started it, for
// files to check: each request is a file's name with the file and a reply
// socket handed over. For each it forks a child, which tells who it is, then
// opens the file to its first picture and sound within the open's budget
// (OpenBudget.h) and tells how that went. The checker ends when the program
// that started it has gone; its children end with it.
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/error.h>
}

#include "reading/OpenBudget.h"
#include "checker/RefusedAllocations.h"
#include "media/Movie.h"

namespace {

constexpr int kRequests = 3;
// The first picture is made small: its size costs nothing to judge by.
constexpr media::Size kFirstPicture{64, 48};
// A tenth of a second of sound.
constexpr uint32_t kSoundParts = 10;

void Say(int reply, const std::string& line, int handed = -1) {
  iovec part{const_cast<char*>(line.data()), line.size()};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  if (handed >= 0) {
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&message);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &handed, sizeof handed);
  }
  while (::sendmsg(reply, &message, MSG_NOSIGNAL) < 0 && errno == EINTR) {
  }
}

// The open a program makes, to its first picture and a little sound.
int Check(int file, const std::string& path) {
  try {
    media::Movie movie;
    if (movie.Open(file, path) != 0) return movie.OpenError() < 0 ? movie.OpenError() : AVERROR_UNKNOWN;
    if (movie.HasVideo()) {
      media::Frame first;
      movie.FrameAt(0, first, kFirstPicture);
    }

    if (movie.HasSound() && movie.SeekSound(0) == 0) {
      std::vector<uint8_t> sound;
      movie.ReadSound(std::max<uint32_t>(movie.SoundRate() / kSoundParts, 1), sound);
    }
    return media::OpenBudget::Within() && !checker::AllocationRefused() ? 0 : media::kOverBudget;
  } catch (const std::bad_alloc&) {
    return media::kOverBudget;
  }
}

// The child for one file: gone with the checker, killed by the program
// through its pidfd, bounded by the kernel.
[[noreturn]] void CheckOne(pid_t checker, int file, int reply, const std::string& path) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != checker) ::_exit(1);
  ::signal(SIGCHLD, SIG_DFL);
  const int self = int(::syscall(SYS_pidfd_open, ::getpid(), 0));
  if (self < 0) ::_exit(1);
  Say(reply, "pid " + std::to_string(::getpid()), self);
  ::close(self);
  media::OpenBudget::Keep();
  const int result = Check(file, path);
  Say(reply, "result " + std::to_string(result));
  ::_exit(0);  // what the open holds goes with the process
}

int Serve() {
  // Children are reaped by the kernel; nothing waits for them.
  ::signal(SIGCHLD, SIG_IGN);
  const pid_t self = ::getpid();
  std::vector<char> text(PATH_MAX + 1);
  for (;;) {
    alignas(cmsghdr) char control[CMSG_SPACE(2 * sizeof(int))] = {};
    iovec part{text.data(), text.size()};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t n = ::recvmsg(kRequests, &message, MSG_CMSG_CLOEXEC);
    if (n == 0) return 0;  // the program has gone
    if (n < 0) {
      if (errno == EINTR) continue;
      return 1;
    }
    std::vector<int> handed;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
      if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
      const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
      for (size_t i = 0; i < count; ++i) {
        int fd = -1;
        std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
        handed.push_back(fd);
      }
    }
    const bool whole = !(message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) && handed.size() == 2 && n > 0;
    if (whole) {
      const std::string path(text.data(), size_t(n));
      const pid_t child = ::fork();
      if (child == 0) {
        ::close(kRequests);
        CheckOne(self, handed[0], handed[1], path);
      }
    }
    for (const int fd : handed) ::close(fd);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || std::strcmp(argv[1], "--serve") != 0) {
    std::fprintf(stderr, "%s is started by the suite's programs, not by hand\n", argc > 0 ? argv[0] : "checker");
    return 2;
  }
  // Nothing of the program's but the socket.
  ::close_range(kRequests + 1, ~0U, 0);
  return Serve();
}
