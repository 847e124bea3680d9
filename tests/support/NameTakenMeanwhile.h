#pragma once
// Another program saving a file under the name one of ours is about to
// take: a stand-in for the imaging layer's commit fsync
// (img::SetCommitHooks) that makes that file first.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "TestEnvironment.h"

namespace testenv {

// The name another program takes at the next commit; empty once taken.
inline std::filesystem::path g_nameTakenMeanwhile;

inline int TakeTheNameThenSync(int fd) {
  struct stat st {};
  if (!g_nameTakenMeanwhile.empty() && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    WriteFile(g_nameTakenMeanwhile, "another program's");
    g_nameTakenMeanwhile.clear();
  }
  return ::fsync(fd);
}

}  // namespace testenv
