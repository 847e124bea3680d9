// dunsellow-movie-reader --serve: the reading program (Reading.h). It waits
// on descriptor 3, a socket from the program that started it, for files to
// read: each request is the way to read it and its name, with the file and
// the two sockets of its sides handed over. For each it forks a process,
// which reads the file for the program (ReaderService.h). It ends when the
// program that started it has gone; its processes end with it.
#include <limits.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/FFmpeg.h"
#include "reader/RefusedAllocations.h"
#include "reading/ReaderProtocol.h"
#include "reading/ReaderService.h"
#include "reading/SocketMessages.h"

namespace {

constexpr int kRequests = 3;

// The process for one file: gone with the reading program, ended by the
// program through its pidfd, bounded by the kernel.
[[noreturn]] void ReadOne(pid_t parent, const media::ServedFile& served) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::_exit(1);
  ::signal(SIGCHLD, SIG_DFL);
  media::ServeFile(served);
}

int Serve() {
  // Processes are reaped by the kernel; nothing waits for them.
  ::signal(SIGCHLD, SIG_IGN);
  // Made once, before any fork: every process finds FFmpeg set up.
  media::ff::Setup();
  const pid_t self = ::getpid();
  std::vector<char> text(sizeof(uint32_t) + media::reader::kMostPathBytes + 1);
  for (;;) {
    alignas(cmsghdr) char control[CMSG_SPACE(3 * sizeof(int))] = {};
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
    const std::vector<int> handed = media::HandedDescriptors(message);
    uint32_t pace = 0;
    const bool whole = !(message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) && handed.size() == 3 &&
                       n > ssize_t(sizeof pace);
    if (whole) {
      std::memcpy(&pace, text.data(), sizeof pace);
      media::ServedFile served;
      served.file = handed[0];
      served.pictures = handed[1];
      served.sound = handed[2];
      served.path.assign(text.data() + sizeof pace, size_t(n) - sizeof pace);
      served.pace = pace == uint32_t(media::Movie::Pace::kPlaying) ? media::Movie::Pace::kPlaying
                                                                   : media::Movie::Pace::kAsFast;
      served.allocationRefused = &reader::AllocationRefused;
      const pid_t child = ::fork();
      if (child == 0) {
        ::close(kRequests);
        ReadOne(self, served);
      }
    }
    for (const int fd : handed) ::close(fd);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || std::strcmp(argv[1], "--serve") != 0) {
    std::fprintf(stderr, "%s is started by the suite's programs, not by hand\n", argc > 0 ? argv[0] : "reader");
    return 2;
  }
  // Nothing of the program's but the socket.
  ::close_range(kRequests + 1, ~0U, 0);
  return Serve();
}
