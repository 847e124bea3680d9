#pragma once
// What each parallel step of a frame was seen to cost, so that the next
// frame's same step gets the threads it is worth: a step is known by where
// it is called from (its task's type) and its size, which repeat from one
// frame to the next. Only the thread that runs the steps uses it.

#include <cstddef>
#include <cstdint>
#include <typeinfo>
#include <unordered_map>

namespace enh {

// A step's recent times on one count of threads. The figure is their lower
// median: a run the machine interrupted (another program, a stolen
// processor) takes far longer than the others, and one such run must not
// take threads from a step that pays or give them to one that does not.
class StepTimes {
 public:
  static constexpr int32_t kKept = 5;
  void Add(double ns);
  void Clear() { m_count = 0; }
  int32_t Count() const { return m_count; }
  // The lower median of the kept times (-1: none yet).
  double Figure() const;

 private:
  float m_ns[kKept] = {};
  int32_t m_count = 0;  // kept so far, at most kKept
  int32_t m_next = 0;   // where the next one goes
};

// What a step was seen to cost on each count of threads, and the choice of
// its next count from that: it runs on one thread first (its first runs,
// and now and then again as the load on the machine changes), then on as
// many as it has shares of work, up to the most seen to pay. A count is kept
// while it cuts the step to at most kMostWallShare of its time on the count
// below; one that does not pay is given back and tried again later, less
// often each time.
struct StepCost {
  // Thread counts a step is tried on: 1, 2, 4, ... (levels 0, 1, 2, ...).
  static constexpr int32_t kLevels = 8;
  // Twice the threads must cut a step to at most this share of its time.
  static constexpr double kMostWallShare = 0.8;
  // Runs a step is timed on a count of threads before that count is judged
  // (after one untimed: cold caches, sleeping helpers).
  static constexpr int32_t kJudgeRuns = 3;
  // Runs between tries of a level that did not pay, at first and at most
  // (doubling each time it still did not).
  static constexpr int32_t kFirstBackoff = 32;
  static constexpr int32_t kMostBackoff = 1024;
  // Runs on more threads between two timings on one.
  static constexpr int32_t kSingleEvery = 128;

  // The level of the next run: 0 while it is to be timed alone, else one
  // level per doubling of its shares of work (shareNs each), at most `top`
  // and what was seen to pay; `everyThread` (helpers watching for the step
  // anyway, and its strips independent): all of them once it has two shares.
  int32_t PlanLevel(int32_t top, double shareNs, bool everyThread = false) const;
  // Takes the time of a run at `level` and keeps the levels that pay.
  void Learn(int32_t level, double wallNs);

  // From its end to the next step on the workers' start, out of a frame (in
  // one, the pool keeps the gap by the step's place); -1: not seen.
  double gapNs = -1;
  // Its time from start to end on each level's count of threads.
  StepTimes wall[kLevels];
  int32_t singleRuns = 0;       // runs on one thread so far (the first untimed)
  int32_t sinceSingle = 0;      // runs since its time on one thread was last taken
  int32_t lastLevel = 0;        // the level of its last run
  int32_t runsAtLevel = 0;      // runs in a row at that level
  int32_t cap = kLevels - 1;    // the most levels found to pay
  int32_t untilRetry = 0;       // runs before the level above the cap is tried again
  int32_t backoff = 0;          // runs between such tries, doubling while it does not pay
};

class StepCosts {
 public:
  // The entry of the step called from `site` with `size` (made on first use).
  // Entries stay where they are for the table's life.
  StepCost& Of(const std::type_info& site, int32_t size);
  // Folds a new sample into a running figure (the first one is taken whole).
  static void Fold(double& figure, double sample);

 private:
  static constexpr size_t kMostSteps = 4096;
  struct Key {
    const std::type_info* site;
    int32_t size;
    bool operator==(const Key&) const = default;
  };
  struct Hash {
    size_t operator()(const Key& k) const { return k.site->hash_code() * 31 + static_cast<size_t>(k.size); }
  };
  std::unordered_map<Key, StepCost, Hash> m_steps;
  StepCost m_spare;  // shared by the steps past the table's bound
};

}  // namespace enh
