#pragma once
// Where a pool's threads run. Each helper keeps to a processor of its own,
// and the thread that lends the pool a frame keeps off the helpers' while
// the frame is in flight: the kernel places a thread woken from a sleep on
// any idle processor, so helpers that sleep between frames (a camera's
// frame comes every 33 ms) would find their rows in another processor's
// cache, and two of the pool's threads sharing one wait a whole time slice
// for each other while one of them watches for work.

#include <sched.h>

#include <cstdint>
#include <vector>

namespace enh {

class ProcessorShares {
 public:
  // Shares for `helpers` helpers among the processors the calling thread
  // may use, the first after the one it runs on; none (everyone goes
  // anywhere) when there are not more processors than helpers.
  static ProcessorShares For(int32_t helpers);

  bool Kept() const { return !m_helpers.empty(); }
  // Helper `index` (1, 2, ...) keeps to its processor: called on that helper.
  void KeepHelper(int32_t index) const;
  // The processor of helper `index` (-1: none of its own).
  int32_t HelperProcessor(int32_t index) const;
  // The calling thread keeps off the helpers' processors until Release.
  void KeepCaller();
  void ReleaseCaller();

 private:
  std::vector<int32_t> m_helpers;  // by helper, from index 1
  cpu_set_t m_caller{};            // the processors left to the caller
  cpu_set_t m_callerBefore{};      // the caller's own, while it is kept
  bool m_callerKept = false;
};

}  // namespace enh
