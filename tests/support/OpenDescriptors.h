#pragma once
// The descriptors this process holds open on a file, as the kernel lists
// them: whether a file is still read, or was let go.
#include <filesystem>
#include <system_error>

namespace testenv {

// How many of this process's descriptors are open on `path`.
inline int DescriptorsOn(const std::filesystem::path& path) {
  std::error_code ec;
  const std::filesystem::path file = std::filesystem::weakly_canonical(path, ec);
  int n = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    if (std::filesystem::read_symlink(entry.path(), ec) == file) ++n;
  }
  return n;
}

}  // namespace testenv
