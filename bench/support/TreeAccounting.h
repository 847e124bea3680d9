#pragma once
// A program as the kernel counts it with every process under it (a player's
// reading program and the reading process of its file among them): the
// processor time they have spent, and the memory they hold now, each page
// they share counted once (the proportional set size).
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ProcessTree.h"  // the tests' own

namespace bench {

using testenv::ProcessTree;

// Processor seconds the tree has spent so far.
inline double TreeSeconds(pid_t pid) {
  double seconds = 0;
  for (const pid_t p : ProcessTree(pid)) {
    std::ifstream in("/proc/" + std::to_string(p) + "/stat");
    std::string text;
    if (!std::getline(in, text)) continue;
    const size_t close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(text.substr(close + 2));
    std::vector<std::string> f;
    for (std::string field; f.size() < 13 && rest >> field;) f.push_back(field);
    if (f.size() == 13)
      seconds += double(std::atoll(f[11].c_str()) + std::atoll(f[12].c_str())) / double(::sysconf(_SC_CLK_TCK));
  }
  return seconds;
}

// MB the tree holds now, shared pages shared out.
inline double TreeMb(pid_t pid) {
  double kb = 0;
  for (const pid_t p : ProcessTree(pid)) {
    std::ifstream in("/proc/" + std::to_string(p) + "/smaps_rollup");
    for (std::string line; std::getline(in, line);)
      if (line.rfind("Pss:", 0) == 0) kb += std::atof(line.c_str() + 4);
  }
  return kb / 1024.0;
}

// The most the tree of `pid` held while this lived, sampled every 50 ms on
// a thread of its own.
class TreePeak {
 public:
  explicit TreePeak(pid_t pid) : thread_([this, pid] {
    while (!done_) {
      peak_ = std::max(peak_.load(), TreeMb(pid));
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }) {}
  ~TreePeak() { Stop(); }
  double Stop() {
    done_ = true;
    if (thread_.joinable()) thread_.join();
    return peak_;
  }

 private:
  std::atomic<bool> done_{false};
  std::atomic<double> peak_{0};
  std::thread thread_;
};

}  // namespace bench
