#pragma once
// A process and the processes under it, as the kernel lists them now.
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace testenv {

// `pid` and the living processes under it.
inline std::set<pid_t> ProcessTree(pid_t pid) {
  std::vector<std::pair<pid_t, pid_t>> parents;  // pid, parent
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const pid_t p = pid_t(std::atol(entry.path().filename().c_str()));
    if (p <= 0) continue;
    std::ifstream in(entry.path() / "stat");
    std::string text;
    if (!std::getline(in, text)) continue;
    const size_t close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(text.substr(close + 2));
    std::string state;
    pid_t parent = 0;
    rest >> state >> parent;
    if (state != "Z" && state != "X") parents.emplace_back(p, parent);
  }
  std::set<pid_t> tree = {pid};
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [p, parent] : parents)
      if (tree.count(parent) && tree.insert(p).second) grew = true;
  }
  return tree;
}

}  // namespace testenv
