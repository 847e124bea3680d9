#pragma once
// Another program saving a file under the name one of ours is about to
// take: a stand-in for the imaging layer's commit fsync
// (img::SetCommitHooks) that makes that file first, or one that runs just
// before the rename itself (img::SetRenameHooks), which every saver of a new
// file comes to.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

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

inline void TakeTheNameAtTheRename(const std::string& to) {
  if (!g_nameTakenMeanwhile.empty() && to == g_nameTakenMeanwhile.string()) {
    WriteFile(g_nameTakenMeanwhile, "another program's");
    g_nameTakenMeanwhile.clear();
  }
}

// The links the last file to take its name had as it took it, before
// anything was swept (img::SetCommitHooks' `named`).
inline uintmax_t g_linksWhenNamed = 0;

inline void CountLinksWhenNamed(const std::string& path) {
  g_linksWhenNamed = std::filesystem::hard_link_count(path);
}

// The files of `folder` that have a second link, or hidden names: what a
// save left beside its file.
inline std::string SecondLinksAndHiddenFiles(const std::filesystem::path& folder) {
  std::string found;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (name[0] == '.' || (e.is_regular_file() && std::filesystem::hard_link_count(e.path()) != 1))
      found += (found.empty() ? "" : " ") + name;
  }
  return found;
}

}  // namespace testenv
