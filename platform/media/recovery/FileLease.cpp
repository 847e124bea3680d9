#include "recovery/FileLease.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

namespace media {
namespace {

std::atomic<bool> g_refused{false};

// The kernel tells the holder of a broken lease by a signal (SIGIO, which
// would end the program, unless another is asked for). This one lets the
// lease go at once, so that the program that opened the file is not held
// back; the holder learns of it from F_GETLEASE.
void OnBreak(int, siginfo_t* info, void*) {
  const int saved = errno;
  if (info && info->si_fd >= 0) ::fcntl(info->si_fd, F_SETLEASE, F_UNLCK);
  errno = saved;
}

// The signal breaks come by, with OnBreak as its handler; 0 when another
// part of the program handles it already (no lease is taken then).
int BreakSignal() {
  static int chosen = 0;
  static std::once_flag once;
  std::call_once(once, [] {
    const int wanted = SIGRTMIN + 5;
    struct sigaction now {};
    if (wanted > SIGRTMAX || ::sigaction(wanted, nullptr, &now) != 0) return;
    const bool ours = (now.sa_flags & SA_SIGINFO) && now.sa_sigaction == &OnBreak;
    if (!ours && now.sa_handler != SIG_DFL) return;
    struct sigaction handler {};
    handler.sa_sigaction = &OnBreak;
    handler.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&handler.sa_mask);
    if (ours || ::sigaction(wanted, &handler, nullptr) == 0) chosen = wanted;
  });
  return chosen;
}

}  // namespace

void FileLease::RefuseForTests(bool refuse) { g_refused = refuse; }

FileLease::Outcome FileLease::Take(int fd) {
  Release();
  const int breaks = BreakSignal();
  if (g_refused || breaks == 0) return Outcome::kUnavailable;
  const int mode = ::fcntl(fd, F_GETFL);
  if (mode < 0) return Outcome::kUnavailable;
  const int type = (mode & O_ACCMODE) == O_RDONLY ? F_RDLCK : F_WRLCK;
  if (::fcntl(fd, F_SETSIG, breaks) != 0) return Outcome::kUnavailable;
  if (::fcntl(fd, F_SETLEASE, type) != 0) return errno == EAGAIN ? Outcome::kInUse : Outcome::kUnavailable;
  // Only the thread that holds it is interrupted by a break.
  f_owner_ex owner{F_OWNER_TID, ::gettid()};
  (void)::fcntl(fd, F_SETOWN_EX, &owner);
  fd_ = fd;
  type_ = type;
  return Outcome::kHeld;
}

bool FileLease::Held() const { return fd_ >= 0 && ::fcntl(fd_, F_GETLEASE) == type_; }

void FileLease::Release() {
  if (fd_ < 0) return;
  (void)::fcntl(fd_, F_SETLEASE, F_UNLCK);
  fd_ = -1;
}

}  // namespace media
