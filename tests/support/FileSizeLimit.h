#pragma once
// Stands in for a disk that refuses to write: every write past `bytes` of a
// file fails (the kernel's file size limit, with its signal ignored) while
// one of these lives, or until Lift.
#include <sys/resource.h>

#include <csignal>

namespace testenv {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    std::signal(SIGXFSZ, SIG_IGN);
    if (::getrlimit(RLIMIT_FSIZE, &old_) != 0) return;
    rlimit small = old_;
    small.rlim_cur = bytes;
    set_ = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
  }
  ~FileSizeLimit() {
    Lift();
    std::signal(SIGXFSZ, SIG_DFL);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  bool Set() const { return set_; }
  // Any thread: writes go through again.
  void Lift() {
    if (set_) ::setrlimit(RLIMIT_FSIZE, &old_);
  }

 private:
  rlimit old_{};
  bool set_ = false;
};

}  // namespace testenv
