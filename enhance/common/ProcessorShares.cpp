/*
 * Splits the processors the calling thread may use between a pool's helpers and the caller. For
 * gives helper k the k-th allowed processor after the caller's and takes each from the caller's
 * set. KeepHelper and KeepCaller apply these sets with sched_setaffinity, and ReleaseCaller gives
 * back what the caller had before KeepCaller.
 */
#include "ProcessorShares.h"

namespace enh {

ProcessorShares ProcessorShares::For(int32_t helpers) {
  ProcessorShares shares;
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  // No helpers, or a failed query: no shares, and Kept() is false.
  if (helpers < 1 || sched_getaffinity(0, sizeof(allowed), &allowed) != 0) return shares;
  std::vector<int32_t> cpus;
  for (int32_t c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &allowed)) cpus.push_back(c);
  const int32_t n = static_cast<int32_t>(cpus.size());
  // The caller needs one too; with fewer the kernel shares them out best.
  if (n <= helpers) return shares;
  int32_t here = 0;
  const int32_t cpu = sched_getcpu();
  for (int32_t k = 0; k < n; ++k)
    if (cpus[k] == cpu) here = k;
  shares.m_caller = allowed;
  for (int32_t k = 1; k <= helpers; ++k) {
    // Allowed {0,1,2,3}, caller on 2, two helpers: they get 3 and 0, and the caller keeps {1,2}.
    const int32_t c = cpus[(here + k) % n];
    shares.m_helpers.push_back(c);
    CPU_CLR(c, &shares.m_caller);
  }
  return shares;
}

int32_t ProcessorShares::HelperProcessor(int32_t index) const {
  return index >= 1 && index <= static_cast<int32_t>(m_helpers.size()) ? m_helpers[index - 1] : -1;
}

void ProcessorShares::KeepHelper(int32_t index) const {
  const int32_t c = HelperProcessor(index);
  if (c < 0) return;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(c, &one);
  // Refused (the processor was taken from the process meanwhile): it goes anywhere.
  sched_setaffinity(0, sizeof(one), &one);
}

void ProcessorShares::KeepCaller() {
  if (!Kept() || m_callerKept) return;
  // Read now, not in For, so ReleaseCaller gives back the set the thread had just before.
  if (sched_getaffinity(0, sizeof(m_callerBefore), &m_callerBefore) != 0) return;
  // Only a set that took is undone later.
  m_callerKept = sched_setaffinity(0, sizeof(m_caller), &m_caller) == 0;
}

void ProcessorShares::ReleaseCaller() {
  if (!m_callerKept) return;
  sched_setaffinity(0, sizeof(m_callerBefore), &m_callerBefore);
  m_callerKept = false;
}

}  // namespace enh
