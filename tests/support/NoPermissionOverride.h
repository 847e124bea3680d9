#pragma once
// The tests run as root, whom file modes do not stop. While one of these
// lives, the calling thread (capabilities are a thread's own) is stopped by
// them as a user is: without the overrides of read, write and search
// permission. Afterwards they are back.
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace testenv {

class NoPermissionOverride {
 public:
  NoPermissionOverride() {
    if (::syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
    lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
    changed_ = ::syscall(SYS_capset, &header_, lowered) == 0;
  }
  ~NoPermissionOverride() {
    if (changed_) (void)::syscall(SYS_capset, &header_, saved_);
  }
  NoPermissionOverride(const NoPermissionOverride&) = delete;
  NoPermissionOverride& operator=(const NoPermissionOverride&) = delete;

 private:
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2] = {};
  bool changed_ = false;
};

}  // namespace testenv
