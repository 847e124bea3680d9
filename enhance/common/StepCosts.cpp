#include "StepCosts.h"

#include <algorithm>

namespace enh {

StepCost& StepCosts::Of(const std::type_info& site, int32_t size) {
  // A frame has a few dozen steps; a caller that made sizes without end
  // would share one entry past the bound rather than grow the table.
  const Key key{&site, size};
  if (m_steps.size() >= kMostSteps) {
    auto it = m_steps.find(key);
    return it != m_steps.end() ? it->second : m_spare;
  }
  return m_steps[key];
}

void StepTimes::Add(double ns) {
  m_ns[m_next] = static_cast<float>(ns);
  m_next = (m_next + 1) % kKept;
  m_count = std::min(m_count + 1, kKept);
}

double StepTimes::Figure() const {
  if (m_count == 0) return -1;
  float sorted[kKept];
  std::copy(m_ns, m_ns + m_count, sorted);
  std::nth_element(sorted, sorted + (m_count - 1) / 2, sorted + m_count);
  return sorted[(m_count - 1) / 2];
}

int32_t StepCost::PlanLevel(int32_t top, double shareNs, bool everyThread) const {
  // On one thread first, and now and then again: the measure of the others.
  if (singleRuns <= kJudgeRuns || sinceSingle >= kSingleEvery) return 0;
  const double single = wall[0].Figure();
  // Watched steps go to every thread: the same rows on the same threads
  // from one step to the next (a step's time on fewer threads, its data in
  // the others' caches, says little about what threads gain it).
  if (everyThread) return single >= 2 * shareNs ? top : 0;
  int32_t level = 0;
  while (level < std::min(cap, top) && single >= double(2 << level) * shareNs) ++level;
  return level;
}

void StepCost::Learn(int32_t level, double wallNs) {
  if (level != lastLevel) {
    lastLevel = level;
    runsAtLevel = 0;
  }
  const bool timed = runsAtLevel++ > 0;
  if (level == 0) {
    if (singleRuns++ > 0) wall[0].Add(wallNs);
    sinceSingle = 0;
  } else {
    ++sinceSingle;
    if (timed) wall[level].Add(wallNs);
  }
  // A level above the cap is tried again after a while.
  if (cap < kLevels - 1 && --untilRetry <= 0) {
    ++cap;
    wall[cap].Clear();
  }
  if (level == 0 || runsAtLevel <= kJudgeRuns) return;
  // Twice the threads must cut the step's time well: else the level below
  // is the most, and this one is tried again later, less often each time.
  const double below = wall[level - 1].Count() > 0 ? wall[level - 1].Figure() : wall[0].Figure();
  if (wall[level].Figure() > kMostWallShare * below) {
    cap = level - 1;
    backoff = std::min(backoff > 0 ? 2 * backoff : kFirstBackoff, kMostBackoff);
    untilRetry = backoff;
  } else if (runsAtLevel > 4 * kJudgeRuns) {
    backoff = 0;  // it pays, steadily
  }
}

void StepCosts::Fold(double& figure, double sample) {
  // A quarter of each new sample: one slow frame (the machine busy
  // elsewhere) moves a figure only a little.
  figure = figure < 0 ? sample : figure + (sample - figure) / 4;
}

}  // namespace enh

