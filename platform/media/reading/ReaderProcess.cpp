#include "reading/ReaderProcess.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

extern "C" {
#include <libavutil/error.h>
}

#include "media/Reading.h"
#include "reading/OpenBudget.h"
#include "reading/SocketMessages.h"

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

using reader::Reply;
using reader::Request;

constexpr char kProgram[] = "dunsellow-movie-reader";
// How often a wait looks at its stop.
constexpr int kLookMs = 10;
// A process killed has left within this; one just forked has said who it is.
constexpr int kGoneMs = 2000;
// A read given up while the process works on it: its answer is waited for
// this long before the process is ended, so that its cost ends with the
// read (an 8K picture at its pace takes a tenth of a second or two).
constexpr int kGraceMs = 300;
// Folders above the binary that holds this code: a plug-in lies deepest,
// <lib>/Dunsellow.app/Contents/Modules/<name>.bundle/Contents/MacOS.
constexpr int kLevelsUp = 12;

std::string Parent(const std::string& dir) {
  const size_t slash = dir.find_last_of('/');
  return slash == std::string::npos || slash == 0 ? std::string() : dir.substr(0, slash);
}

// The reading program lies in the suite's library folder, as the run path
// of every program and plug-in of it says: build/lib beside the staged
// bundle, <prefix>/lib/dunsellow/lib when installed. Found above the binary
// that holds this code, wherever that lies in either tree (tests and
// benches under build/ too): the first library folder of the suite's (one
// holding the suite's layers, or the program). DUNSELLOW_MOVIE_READER names
// another.
std::string FindProgram() {
  if (const char* named = std::getenv("DUNSELLOW_MOVIE_READER"); named && *named) return named;
  Dl_info info{};
  std::string binary;
  if (::dladdr(reinterpret_cast<void*>(&FindProgram), &info) && info.dli_fname && *info.dli_fname)
    binary = info.dli_fname;
  char real[PATH_MAX];
  if (binary.empty() || binary.find('/') == std::string::npos) binary = "/proc/self/exe";
  if (!::realpath(binary.c_str(), real)) return {};
  std::string dir = Parent(real);
  std::string folder;
  for (int level = 0; level < kLevelsUp && !dir.empty(); ++level, dir = Parent(dir)) {
    const std::string candidate = dir + "/lib/" + kProgram;
    if (::access(candidate.c_str(), F_OK) == 0) return candidate;
    // Where it would lie: the first folder above that holds the suite's
    // shared layers.
    if (folder.empty() && ::access((dir + "/lib/libqel.so").c_str(), F_OK) == 0) folder = candidate;
  }
  return folder;
}

// The reading program this copy of the layer started: its end of the
// socket the files go down.
struct Program {
  std::mutex mutex;
  std::string path;
  bool looked = false;
  std::string named;  // DUNSELLOW_MOVIE_READER when it was looked for
  int socket = -1;
  pid_t pid = -1;
  int pidfd = -1;
  int failures = 0;  // starts that ended at once
  bool told = false;  // why there is none was said
};

Program& TheProgram() {
  // Kept for the life of the process: threads may still ask while the
  // program ends.
  static Program* program = [] {
    Program* made = new Program;
    KeptForTheProcess(made);
    return made;
  }();
  return *program;
}

void CloseLocked(Program& p) {
  if (p.socket >= 0) ::close(p.socket);
  p.socket = -1;
  if (p.pidfd >= 0) ::close(p.pidfd);
  p.pidfd = -1;
  if (p.pid > 0) ::waitpid(p.pid, nullptr, WNOHANG);
  p.pid = -1;
}

// The program has gone (ended at its start, or killed from outside).
bool GoneLocked(const Program& p) {
  if (p.pidfd < 0) return true;
  pollfd gone{p.pidfd, POLLIN, 0};
  return ::poll(&gone, 1, 0) > 0;
}

void Tell(Program& p, const std::string& why) {
  if (p.told) return;
  p.told = true;
  std::fprintf(stderr, "media: %s: no movie or sound file can be read\n", why.c_str());
}

// The program's place, looked for once (again when another is named).
void LookLocked(Program& p) {
  const char* named = std::getenv("DUNSELLOW_MOVIE_READER");
  const std::string now = named ? named : "";
  if (p.looked && now == p.named) return;
  if (p.looked) {
    CloseLocked(p);
    p.failures = 0;
    p.told = false;
  }
  p.path = FindProgram();
  p.named = now;
  p.looked = true;
}

// 0, or kReaderMissing / kReaderFailed.
int StartLocked(Program& p) {
  LookLocked(p);
  if (p.socket >= 0 && !GoneLocked(p)) return 0;
  if (p.socket >= 0) {
    CloseLocked(p);
    ++p.failures;
  }
  if (p.path.empty() || ::access(p.path.c_str(), X_OK) != 0) {
    Tell(p, p.path.empty() ? std::string(kProgram) + " is not installed beside the suite's libraries"
                           : p.path + (::access(p.path.c_str(), F_OK) == 0 ? " cannot be run" : " is missing"));
    return kReaderMissing;
  }
  // One that ends as soon as it starts is not started over and over.
  if (p.failures >= 2) return kReaderFailed;
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return AVERROR(errno);
  // Its end becomes its descriptor 3: moved clear of 0 to 3 first.
  const int theirs = ::fcntl(pair[1], F_DUPFD_CLOEXEC, 10);
  ::close(pair[1]);
  if (theirs < 0) {
    ::close(pair[0]);
    return AVERROR(errno);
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
  char* argv[] = {p.path.data(), serve, nullptr};
  pid_t pid = -1;
  const int err = ::posix_spawn(&pid, p.path.c_str(), &files, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attributes);
  ::close(theirs);
  if (err != 0) {
    ::close(pair[0]);
    Tell(p, p.path + " cannot be started: " + std::strerror(err));
    ++p.failures;
    return err == ENOENT || err == EACCES || err == ENOEXEC ? kReaderMissing : kReaderFailed;
  }
  p.socket = pair[0];
  p.pid = pid;
  // Its end is known by its pidfd.
  p.pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
  return 0;
}

// The file, the sides' sockets and the way to open it, to the program.
int Ask(Program& p, int file, int pictures, int sound, const std::string& path, Movie::Pace pace) {
  const uint32_t how = uint32_t(pace);
  std::vector<char> said(sizeof how + path.size());
  std::memcpy(said.data(), &how, sizeof how);
  std::memcpy(said.data() + sizeof how, path.data(), path.size());
  return SendMessage(p.socket, said.data(), said.size(), {file, pictures, sound}) ? 0 : errno;
}

// One message of `socket`, waiting up to `waitMs`: its size (0 when none
// came, -1 once the other end is gone), with a descriptor it carried.
ssize_t Message(int socket, void* into, size_t size, int* handed, int waitMs) {
  *handed = -1;
  pollfd ready{socket, POLLIN, 0};
  const int n = ::poll(&ready, 1, waitMs);
  if (n == 0 || (n < 0 && errno == EINTR)) return 0;
  if (n < 0) return -1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  iovec part{into, size};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  const ssize_t got = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC | MSG_DONTWAIT);
  if (got < 0) return errno == EINTR || errno == EAGAIN ? 0 : -1;
  for (const int fd : HandedDescriptors(message)) {
    if (*handed < 0) *handed = fd;
    else ::close(fd);
  }
  if (got == 0 || (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC))) {
    if (*handed >= 0) ::close(*handed);
    *handed = -1;
    return -1;
  }
  return got;
}

void Kill(int pidfd) {
  if (pidfd < 0) return;
  ::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
  pollfd gone{pidfd, POLLIN, 0};
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGoneMs);
  while (::poll(&gone, 1, kGoneMs) < 0 && errno == EINTR && std::chrono::steady_clock::now() < until) {
  }
}

bool Stopped(const std::atomic<bool>* stop) { return stop && stop->load(); }

std::atomic<int> g_started{0};

}  // namespace

int ReadingProcessesStarted() { return g_started; }

void KeptForTheProcess(const void* made) {
#if defined(DUNSELLOW_LEAK_CHECKED)
  __lsan_ignore_object(made);
#else
  (void)made;
#endif
}

std::string ReaderProgramName() { return kProgram; }

std::string ReaderProgramPath() {
  Program& p = TheProgram();
  std::lock_guard lock(p.mutex);
  LookLocked(p);
  return p.path;
}

int StartReading() {
  if (OpensInThisProcess()) return 0;
  Program& p = TheProgram();
  std::lock_guard lock(p.mutex);
  return StartLocked(p);
}

// The reading program ended before it forked a process for the file.
constexpr int kProgramGone = ErrorTag('D', 'g', 'o', 'n');

int ReadingProcess::Start(int fd, const std::string& path, Movie::Pace pace, const std::atomic<bool>* stop,
                          std::shared_ptr<ReadingProcess>* out) {
  if (path.size() > reader::kMostPathBytes) return AVERROR(ENAMETOOLONG);
  // A program that ended at once is started again, once: one that does so
  // twice cannot be run here.
  for (int tries = 0; tries < 2; ++tries) {
    const int err = StartOnce(fd, path, pace, stop, out);
    if (err != kProgramGone) return err;
  }
  return kReaderFailed;
}

int ReadingProcess::StartOnce(int fd, const std::string& path, Movie::Pace pace, const std::atomic<bool>* stop,
                              std::shared_ptr<ReadingProcess>* out) {
  std::shared_ptr<ReadingProcess> made(new ReadingProcess);
  int pictures[2], sound[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pictures) != 0) return AVERROR(errno);
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sound) != 0) {
    const int err = errno;
    ::close(pictures[0]);
    ::close(pictures[1]);
    return AVERROR(err);
  }
  made->sides_[kPictures].socket = pictures[0];
  made->sides_[kSound].socket = sound[0];
  int err = 0;
  {
    Program& p = TheProgram();
    std::lock_guard lock(p.mutex);
    // A program that went (killed from outside) is started again, once.
    for (int tries = 0; tries < 2; ++tries) {
      if ((err = StartLocked(p)) != 0) break;
      if ((err = Ask(p, fd, pictures[1], sound[1], path, pace)) == 0) break;
      err = AVERROR(err);
      CloseLocked(p);
    }
  }
  ::close(pictures[1]);
  ::close(sound[1]);
  if (err != 0) return err;
  // Who it is, then how the open went.
  Side& side = made->sides_[kPictures];
  int waitedForPid = 0;
  while (made->pidfd_ < 0) {
    if (Stopped(stop) && waitedForPid >= kGoneMs) return AVERROR_EXIT;
    reader::Hello hello{};
    int handed = -1;
    const ssize_t n = Message(side.socket, &hello, sizeof hello, &handed, kLookMs);
    if (Stopped(stop)) waitedForPid += kLookMs;
    if (n <= 0) {
      // The reading program that ended before it forked (its queue went
      // with it, and the sockets in it): started anew. Its sockets close
      // as it ends, a moment before its end is told.
      Program& p = TheProgram();
      std::lock_guard lock(p.mutex);
      if (n < 0 && p.socket >= 0 && p.pidfd >= 0) {
        pollfd gone{p.pidfd, POLLIN, 0};
        while (::poll(&gone, 1, kGoneMs) < 0 && errno == EINTR) {
        }
      }
      if (p.socket >= 0 && GoneLocked(p)) {
        CloseLocked(p);
        ++p.failures;
        return kProgramGone;
      }
      if (n == 0) continue;
      return AVERROR(EAGAIN);  // it could not fork
    }
    if (n != ssize_t(sizeof hello) || hello.kind != reader::kHello || handed < 0) {
      if (handed >= 0) ::close(handed);
      return kOverBudget;  // the fork failed, or what no process of ours says
    }
    made->pidfd_ = handed;
    made->pid_ = hello.pid;
    ++g_started;
  }
  {
    Program& p = TheProgram();
    std::lock_guard lock(p.mutex);
    p.failures = 0;
  }
  std::vector<uint8_t> said(sizeof(reader::Opened) + 64 * 1024);
  for (;;) {
    if (Stopped(stop)) {
      made->Ended(AVERROR_EXIT);
      return AVERROR_EXIT;
    }
    int handed = -1;
    const ssize_t n = Message(side.socket, said.data(), said.size(), &handed, kLookMs);
    if (handed >= 0) ::close(handed);
    if (n == 0) continue;
    reader::Opened opened{};
    if (n < ssize_t(sizeof opened)) {
      made->Ended(kOverBudget);  // ended by the kernel at its budget, or died
      return kOverBudget;
    }
    std::memcpy(&opened, said.data(), sizeof opened);
    if (opened.kind != reader::kOpened || opened.result > 0) {
      made->Ended(kOverBudget);
      return kOverBudget;
    }
    if (opened.result < 0) {
      made->Ended(opened.result);
      // What a file does to the reading process's memory is its budget.
      return opened.result == AVERROR(ENOMEM) ? kOverBudget : opened.result;
    }
    if (!reader::DecodeFacts(said.data() + sizeof opened, size_t(n) - sizeof opened, &made->facts_)) {
      made->Ended(kOverBudget);
      return kOverBudget;
    }
    made->yuv420_ = opened.yuv420 != 0;
    break;
  }
  *out = std::move(made);
  return 0;
}

ReadingProcess::~ReadingProcess() {
  End();
  for (Side& side : sides_) {
    if (side.socket >= 0) ::close(side.socket);
    if (side.view) ::munmap(const_cast<uint8_t*>(side.view), side.size);
    if (side.memory >= 0) ::close(side.memory);
  }
  if (pidfd_ >= 0) ::close(pidfd_);
}

void ReadingProcess::Ended(int why) {
  int none = 0;
  failure_.compare_exchange_strong(none, why);
  std::call_once(ended_, [this] { Kill(pidfd_); });
}

void ReadingProcess::End() { Ended(AVERROR_EXIT); }

int ReadingProcess::Receive(Side& side, Reply* reply, int waitMs) {
  int handed = -1;
  const ssize_t n = Message(side.socket, reply, sizeof *reply, &handed, waitMs);
  if (n == 0) return 0;
  if (n != ssize_t(sizeof *reply) || reply->kind != reader::kReply) {
    if (handed >= 0) ::close(handed);
    return -1;
  }
  if (handed >= 0) {
    // Its new memory: sealed, so that it never shrinks under our view.
    struct stat st {};
    const int seals = ::fcntl(handed, F_GET_SEALS);
    void* view = MAP_FAILED;
    if (seals >= 0 && (seals & F_SEAL_SHRINK) && ::fstat(handed, &st) == 0 && st.st_size > 0)
      view = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_SHARED, handed, 0);
    if (view == MAP_FAILED) {
      ::close(handed);
      return -1;
    }
    if (side.view) ::munmap(const_cast<uint8_t*>(side.view), side.size);
    if (side.memory >= 0) ::close(side.memory);
    side.memory = handed;
    side.view = static_cast<const uint8_t*>(view);
    side.size = size_t(st.st_size);
  }
  if (reply->failure > 0) return -1;
  return 1;
}

bool ReadingProcess::Check(SideIndex which, const Request& request, const Reply& reply, const Side& s) const {
  if (reply.bytes > s.size || (reply.bytes > 0 && !s.view)) return false;
  if (reply.result < 0) return true;  // nothing to take
  switch (request.op) {
    case reader::Op::kPicture:
      return which == kPictures && reply.width == request.width && reply.height == request.height &&
             reply.rowBytes == reader::RowBytes(request.width) &&
             reply.bytes == uint64_t(reply.rowBytes) * uint64_t(reply.height);
    case reader::Op::kYuv420:
      return which == kPictures && Size{reply.width, reply.height} == facts_.video.size &&
             reply.bytes == Yuv420Bytes(facts_.video.size);
    case reader::Op::kReadSound:
      return which == kSound && uint64_t(reply.result) <= request.frames &&
             reply.bytes == uint64_t(reply.result) * facts_.soundChannels * 2;
    default:
      return true;
  }
}

int ReadingProcess::Call(SideIndex which, Request request, const std::atomic<bool>* stop,
                         const std::atomic<bool>* cancel,
                         const std::function<void(const Reply&, const uint8_t*)>& take) {
  Side& side = sides_[which];
  // Another reader of the file may be at work on this side: waited for as
  // long as this read is wanted.
  {
    std::unique_lock turn(side.lock);
    while (side.busy && !Stopped(stop) && !Stopped(cancel))
      side.free.wait_for(turn, std::chrono::milliseconds(kLookMs));
    if (side.busy || Stopped(stop) || Stopped(cancel)) return AVERROR_EXIT;
    side.busy = true;
  }
  struct Done {
    Side& side;
    ~Done() {
      {
        std::lock_guard turn(side.lock);
        side.busy = false;
      }
      side.free.notify_one();
    }
  } done{side};
  auto broken = [this] {
    // Gone by itself (the kernel ended it at its budget), or it said what
    // no process of ours says.
    Ended(kOverBudget);
    return failure_.load();
  };
  if (const int failed = failure_) return failed;
  // Answers to reads given up come first.
  while (side.pending > 0) {
    if (Stopped(stop) || Stopped(cancel)) return AVERROR_EXIT;
    Reply reply{};
    const int got = Receive(side, &reply, kLookMs);
    if (got < 0) return broken();
    if (got > 0) --side.pending;
  }
  request.seq = ++side.seq;
  if (::send(side.socket, &request, sizeof request, MSG_NOSIGNAL) != ssize_t(sizeof request)) return broken();
  int graceMs = -1;  // counting down once the read was given up
  for (;;) {
    if (Stopped(stop)) {
      ++side.pending;
      return AVERROR_EXIT;
    }
    if (graceMs < 0 && Stopped(cancel)) graceMs = kGraceMs;
    if (graceMs == 0) {
      // Still at work on a read nobody waits for: its cost ends here.
      endedOnCancel_ = true;
      Ended(AVERROR_EXIT);
      return AVERROR_EXIT;
    }
    Reply reply{};
    const int got = Receive(side, &reply, kLookMs);
    if (graceMs > 0) graceMs = std::max(graceMs - kLookMs, 0);
    if (got < 0) return broken();
    if (got == 0) continue;
    if (reply.seq != request.seq) continue;  // one given up before
    if (!Check(which, request, reply, side)) return broken();
    if (which == kPictures) yuv420_ = reply.yuv420 != 0;
    if (reply.failure < 0) {
      int none = 0;
      failure_.compare_exchange_strong(none, reply.failure);
    }
    if (graceMs >= 0) return AVERROR_EXIT;  // given up meanwhile
    if (take) take(reply, side.view);
    return 0;
  }
}

}  // namespace media
