#include "WorkerPool.h"

#include <emmintrin.h>
#include <linux/futex.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <ctime>
#include <vector>

namespace enh {

namespace {
thread_local WorkerPool* t_scope = nullptr;
std::atomic<bool> g_spreadEveryStep{false};

// A sleep and a wake-up cost a thread some 8 microseconds of processor time
// (more on a virtual machine), so no thread spins much longer than that.
// An idle helper watches this long for the next job when nothing says how
// soon it comes.
constexpr int64_t kWatchNs = 5'000;
// Gaps between jobs up to this long are watched through; after a longer one
// the helpers sleep at once, since a sleep and a wake-up cost less.
constexpr int64_t kLongestWatchedGapNs = 8'000;
// The caller spins this many pauses (some 20 ns each) for strips still
// running on a worker before it sleeps.
constexpr int kFinishPauses = 400;

// A range's next strip and end, 16 bits each; a job's own-range bit.
constexpr uint32_t kMostStrips = 0xffff;
constexpr uint64_t kOwnRanges = 1u << 16;

uint64_t RangeOf(uint32_t job, int32_t begin, int32_t end) {
  return (static_cast<uint64_t>(job) << 32) | (static_cast<uint64_t>(begin) << 16) | static_cast<uint64_t>(end);
}

uint32_t JobOf(uint64_t word) { return static_cast<uint32_t>(word >> 32); }
int32_t HelpersOf(uint64_t job) { return static_cast<int32_t>(job & 0xffff); }

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The futex calls themselves: each worker sleeps on a word of its own, and a
// wake-up is one call with no bookkeeping around it.
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));
uint32_t* Word(std::atomic<uint32_t>& a) { return reinterpret_cast<uint32_t*>(&a); }

void FutexWait(std::atomic<uint32_t>& word, uint32_t expected) {
  syscall(SYS_futex, Word(word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

// As FutexWait, for at most `ns`.
void FutexWaitFor(std::atomic<uint32_t>& word, uint32_t expected, int64_t ns) {
  timespec t{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
  syscall(SYS_futex, Word(word), FUTEX_WAIT_PRIVATE, expected, &t, nullptr, 0);
}

void FutexWake(std::atomic<uint32_t>& word, int32_t count) {
  syscall(SYS_futex, Word(word), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}

// How long helpers watch after a step that was followed by `gapNs` before.
int64_t WatchFor(double gapNs) {
  if (gapNs < 0) return kWatchNs;
  if (gapNs > kLongestWatchedGapNs) return 0;
  return static_cast<int64_t>(gapNs * 1.5) + 2'000;
}

// Within a frame: a helper wakes some 20 microseconds after it is called
// (more on a busy machine) and a nap ends some 30 late, so it watches
// through gaps up to twice the lead below, and from a longer one (seen
// before between the same steps) it naps until the lead before the next
// step is due, then watches.
constexpr int64_t kWakeLeadNs = 50'000;
constexpr int64_t kLongestFrameWatchNs = 2 * kWakeLeadNs;

struct WatchPlan {
  int64_t napNs = 0;    // asleep first, this long at most
  int64_t watchNs = 0;  // then watching this long at most
};

WatchPlan FrameWatchFor(int64_t gapNs, int64_t mostNs) {
  if (gapNs < 0) return WatchPlan{0, mostNs};  // not seen yet
  if (gapNs <= kLongestFrameWatchNs) return WatchPlan{0, std::min(mostNs, gapNs + gapNs / 2 + 10'000)};
  return WatchPlan{gapNs - kWakeLeadNs, std::min(mostNs, kWakeLeadNs + gapNs / 4 + 20'000)};
}
}  // namespace

int64_t WorkerPool::GapAfter(const double* gap) { return gap && *gap >= 0 ? static_cast<int64_t>(*gap) : -1; }

double* WorkerPool::GapSlot(StepCost* step, int32_t place) {
  // In a frame, by the step's place in it: one kernel called from two places
  // (a border fill after the analysis and after the synthesis) is followed
  // by a gap of its own at each, and one figure for both would set the
  // helpers napping where the next step follows at once.
  if (place >= 0 && place < static_cast<int32_t>(m_frameGaps.size())) return &m_frameGaps[place];
  return step ? &step->gapNs : nullptr;
}

WorkerPool::WorkerPool(int32_t threads)
    : m_beds(static_cast<size_t>(std::max(threads, 1))),
      m_ranges(static_cast<size_t>(std::max(threads, 1))),
      m_shares(ProcessorShares::For(threads - 1)) {
  m_watchNs.store(kWatchNs);
  m_frameGaps.assign(kMostFrameSteps, -1);
  for (int32_t i = 1; i < threads; ++i)
    m_workers.emplace_back([this, i] {
      m_shares.KeepHelper(i);
      WorkerLoop(i);
    });
}

WorkerPool::~WorkerPool() {
  m_stop.store(true);
  for (Bed& bed : m_beds) {
    bed.wake.fetch_add(1);
    FutexWake(bed.wake, 1);
  }
  for (std::thread& t : m_workers) t.join();
}

int32_t WorkerPool::DefaultThreads() {
  const unsigned n = std::thread::hardware_concurrency();
  return static_cast<int32_t>(std::clamp(n, 1u, 8u));
}

void WorkerPool::SpreadEveryStep(bool on) { g_spreadEveryStep.store(on); }

int32_t WorkerPool::LevelThreads(int32_t level) const { return std::min(1 << level, Threads()); }

int32_t WorkerPool::TopLevel() const {
  int32_t level = 0;
  while (level + 1 < StepCost::kLevels && (1 << level) < Threads()) ++level;
  return level;
}

int32_t WorkerPool::Plan(const std::type_info& site, int32_t size, double shareNs, bool waits) {
  StepCost& step = m_costs.Of(site, size);
  m_planned = &step;
  if (g_spreadEveryStep.load(std::memory_order_relaxed)) {
    m_planned = nullptr;
    return Threads();
  }
  // Watching helpers cost no wake-up: smaller shares pay.
  const bool watched = (m_frame.load(std::memory_order_relaxed) & 1) != 0;
  if (watched) shareNs *= kWatchedShareNs / kShareNs;
  m_plannedLevel = step.PlanLevel(TopLevel(), shareNs, watched && !waits);
  return LevelThreads(m_plannedLevel);
}

void WorkerPool::RunPlanned(int32_t count, const std::function<void(int32_t)>& task, int32_t threads,
                            Claim claim) {
  StepCost* step = m_planned;
  const int32_t level = m_plannedLevel;
  m_planned = nullptr;
  const bool shared = threads > 1 && count > 1 && !m_workers.empty();
  double* gap = GapSlot(step, m_frameDepth > 0 ? m_frameSteps++ : -1);
  const int64_t start = NowNs();
  if (shared) {
    if (m_lastGap) StepCosts::Fold(*m_lastGap, static_cast<double>(start - m_lastSharedEnd));
    m_watchNs.store(gap ? WatchFor(*gap) : kWatchNs, std::memory_order_relaxed);
    m_gapNs.store(GapAfter(gap), std::memory_order_relaxed);
  }
  const double alone = step ? step->wall[0].Figure() : -1;
  m_plannedLateNs = alone < 0 ? kLateOwnerNs
                              : std::clamp(static_cast<int64_t>(alone / threads / 2), kLeastLateOwnerNs, kLateOwnerNs);
  Run(count, task, threads - 1, claim);
  m_plannedLateNs = kLateOwnerNs;
  const int64_t end = NowNs();
  if (step) step->Learn(level, static_cast<double>(end - start));
  if (shared) {
    m_lastGap = gap;
    m_lastSharedEnd = end;
  }
}

void WorkerPool::Run(int32_t count, const std::function<void(int32_t)>& task, int32_t helpers, Claim claim) {
  if (count <= 0) return;
  helpers = std::min({helpers, static_cast<int32_t>(m_workers.size()), count - 1});
  if (helpers <= 0) {
    for (int32_t i = 0; i < count; ++i) task(i);
    return;
  }
  if (count <= static_cast<int32_t>(kMostStrips)) {
    RunJob(count, task, helpers, claim);
    return;
  }
  // More tasks than a range holds: in batches, each in order after the last.
  for (int32_t base = 0; base < count; base += kMostStrips) {
    const int32_t n = std::min<int32_t>(kMostStrips, count - base);
    RunJob(n, [&task, base](int32_t i) { task(base + i); }, helpers, claim);
  }
}

void WorkerPool::RunJob(int32_t count, const std::function<void(int32_t)>& task, int32_t helpers, Claim claim) {
  // Only the caller changes the tag, so the tag read here is current.
  const uint32_t tag = JobOf(m_job.load()) + 1;
  m_done.store(0, std::memory_order_relaxed);
  m_task.store(&task, std::memory_order_release);
  m_count.store(count, std::memory_order_release);
  const bool own = claim == Claim::OwnRangeFirst;
  if (own) {
    // Thread k's range: the k-th of as many equal ranges as threads.
    const int32_t threads = helpers + 1;
    for (int32_t k = 0; k < threads; ++k)
      m_ranges[k].strips.store(RangeOf(tag, count * k / threads, count * (k + 1) / threads));
  } else {
    m_ranges[0].strips.store(RangeOf(tag, 0, count));
  }
  const uint64_t job = (static_cast<uint64_t>(tag) << 32) | (own ? kOwnRanges : 0) | static_cast<uint64_t>(helpers);
  m_lateNs.store(m_plannedLateNs, std::memory_order_relaxed);
  m_jobStart.store(NowNs(), std::memory_order_relaxed);
  m_job.store(job);
  WakeNext(0, helpers);
  Work(job, 0);
  // Every strip is claimed; wait for the ones still running elsewhere. In
  // a frame the helpers watch for the next step from the last strip's end,
  // so the caller watches as long as they do: woken late from a sleep, it
  // would give the next step out after they had gone to sleep themselves.
  int32_t done = m_done.load(std::memory_order_acquire);
  const int64_t spinUntil = m_frameDepth > 0 ? NowNs() + kFrameWatchNs : 0;
  for (int spin = 1; done < count; ++spin) {
    _mm_pause();
    done = m_done.load(std::memory_order_acquire);
    if (spin >= kFinishPauses && spin % 64 == 0 && NowNs() >= spinUntil) break;
  }
  while (done < count) {
    // Counted before the last look, so the last strip's end wakes it.
    m_callerSleeps.store(true);
    done = m_done.load();
    if (done < count) m_done.wait(done, std::memory_order_acquire);
    m_callerSleeps.store(false);
    done = m_done.load(std::memory_order_acquire);
  }
}

void WorkerPool::Work(uint64_t job, int32_t own) {
  const uint32_t tag = JobOf(job);
  const int32_t ranges = (job & kOwnRanges) ? HelpersOf(job) + 1 : 1;
  if (ranges == 1) own = 0;
  // Read after the job's tag: they are this job's as long as one of its
  // ranges still holds a strip, and a claim finds out.
  const int32_t count = m_count.load(std::memory_order_acquire);
  const auto* task = m_task.load(std::memory_order_acquire);
  auto run = [&](int32_t strip) {
    (*task)(strip);
    // Waking the caller is a system call: only when it sleeps.
    if (m_done.fetch_add(1) + 1 == count && m_callerSleeps.load()) m_done.notify_all();
  };
  // Its own range (or the one range of tasks in order) from the front.
  Range& mine = m_ranges[own];
  const int64_t began = ranges > 1 ? NowNs() : 0;
  if (ranges > 1) {
    mine.since.store(began, std::memory_order_relaxed);
    mine.owner.store(tag, std::memory_order_release);
  }
  int32_t ranOwn = 0;
  uint64_t strips = mine.strips.load(std::memory_order_acquire);
  for (;;) {
    if (JobOf(strips) != tag) return;  // a newer job: this one is done
    const int32_t next = static_cast<int32_t>((strips >> 16) & 0xffff);
    if (next >= static_cast<int32_t>(strips & 0xffff)) break;
    if (!mine.strips.compare_exchange_weak(strips, strips + (1u << 16))) continue;
    run(next);
    ++ranOwn;
    strips = mine.strips.load(std::memory_order_acquire);
  }
  if (ranges == 1) return;
  // Its own strips' time each, to tell an owner that lags far behind.
  const double ownNs = ranOwn > 0 ? static_cast<double>(NowNs() - began) / ranOwn : -1;
  // Then the others' from their back, where that pays: a strip run here
  // reads its rows from the owner's cache at several times the cost, so an
  // owner at work keeps its range once it is half done, unless it lags far
  // behind (its processor busy with another program too), and one not yet
  // started (a helper most often comes a few microseconds late, and one
  // woken from a nap some tens) has a while before its strips go to
  // whoever is free.
  for (;;) {
    bool waiting = false;
    for (int32_t r = 1; r < ranges; ++r) {
      const int32_t k = (own + r) % ranges;
      Range& range = m_ranges[k];
      const int32_t first = count * k / ranges, size = count * (k + 1) / ranges - first;
      strips = range.strips.load(std::memory_order_acquire);
      for (;;) {
        if (JobOf(strips) != tag) return;
        const int32_t next = static_cast<int32_t>((strips >> 16) & 0xffff);
        const int32_t end = static_cast<int32_t>(strips & 0xffff);
        if (next >= end) break;
        if (range.owner.load(std::memory_order_acquire) == tag) {
          if (2 * (end - next) <= size && !Lags(range, next - first, end - next, ownNs)) break;
        } else if (NowNs() - m_jobStart.load(std::memory_order_relaxed) < m_lateNs.load(std::memory_order_relaxed)) {
          waiting = true;
          break;
        }
        if (!range.strips.compare_exchange_weak(strips, strips - 1)) continue;
        run(end - 1);
        strips = range.strips.load(std::memory_order_acquire);
      }
    }
    if (!waiting) return;
    _mm_pause();
  }
}

bool WorkerPool::Lags(const Range& range, int32_t claimed, int32_t left, double ownNs) {
  if (ownNs <= 0) return false;
  // Counting the strip it is at as done: an owner just begun never lags.
  const double ownerNs =
      static_cast<double>(NowNs() - range.since.load(std::memory_order_relaxed)) / std::max(claimed, 1);
  return left * ownerNs > kFarCost * ownNs;
}

uint64_t WorkerPool::Watch(uint32_t seen, int64_t ns, uint32_t frame, bool untilDone) {
  // The clock is read only now and then.
  const int64_t until = NowNs() + ns;
  uint64_t job = m_job.load();
  for (int spin = 1; JobOf(job) == seen && !m_stop.load(std::memory_order_relaxed); ++spin) {
    if (untilDone && m_done.load(std::memory_order_relaxed) >= m_count.load(std::memory_order_relaxed)) break;
    _mm_pause();
    job = m_job.load();
    if (spin % 16 == 0 && (NowNs() >= until || m_frame.load(std::memory_order_relaxed) != frame)) break;
  }
  return m_job.load();
}

uint64_t WorkerPool::Nap(Bed& bed, uint32_t seen, uint32_t frame, int64_t ns) {
  // Counted asleep as in Sleep, so a job or a frame wakes it early.
  bed.asleep.store(true);
  const uint32_t wake = bed.wake.load();
  if (JobOf(m_job.load()) == seen && !m_stop.load() && m_frame.load() == frame) FutexWaitFor(bed.wake, wake, ns);
  bed.asleep.store(false);
  return m_job.load();
}

uint64_t WorkerPool::Sleep(Bed& bed, uint32_t seen, uint32_t frame) {
  // A frame begun since `frame` wakes it too, to watch for its steps.
  auto newFrame = [&] {
    const uint32_t now = m_frame.load();
    return (now & 1) != 0 && now != frame;
  };
  uint64_t job = m_job.load();
  while (JobOf(job) == seen && !m_stop.load() && !newFrame()) {
    // Counted asleep before the last look at the job and the frames, so
    // whoever makes either sees it asleep or is seen here.
    bed.asleep.store(true);
    const uint32_t wake = bed.wake.load();
    job = m_job.load();
    if (JobOf(job) == seen && !m_stop.load() && !newFrame()) FutexWait(bed.wake, wake);
    bed.asleep.store(false);
    job = m_job.load();
  }
  return job;
}

void WorkerPool::WorkerLoop(int32_t index) {
  // Its naps end when asked, not up to the default 50 microseconds later.
  prctl(PR_SET_TIMERSLACK, 1'000UL, 0, 0, 0);
  Bed& bed = m_beds[index];
  // Every job is new to it, the first included: a helper that starts after
  // the first job was given out still takes its share.
  uint32_t seen = 0;
  bool wanted = true;  // by the last job
  for (;;) {
    const uint32_t frame = m_frame.load();
    const bool inFrame = (frame & 1) != 0;
    uint64_t job = m_job.load();
    WatchPlan plan;
    if (inFrame) {
      // Through a frame, as its gaps were seen from the end of each job:
      // the others' last strips first (a new job may follow at once).
      if (wanted) job = Watch(seen, kFrameWatchNs, frame, true);
      plan = FrameWatchFor(m_gapNs.load(std::memory_order_relaxed), kFrameWatchNs);
    } else if (wanted) {
      // As long as the last step said; a worker the last job did not want
      // sleeps at once, as the next one most likely wants no more threads.
      plan.watchNs = m_watchNs.load(std::memory_order_relaxed);
    }
    if (plan.napNs > 0 && JobOf(job) == seen) job = Nap(bed, seen, frame, plan.napNs);
    if (plan.watchNs > 0 && JobOf(job) == seen) job = Watch(seen, plan.watchNs, frame, false);
    if (JobOf(job) == seen) job = Sleep(bed, seen, frame);
    if (m_stop.load()) return;
    if (JobOf(job) == seen) {
      // Woken for a frame: the next ones too, then watch for its first job.
      WakeNext(index, static_cast<int32_t>(m_workers.size()));
      continue;
    }
    seen = JobOf(job);
    // The job wants its first helpers only; the others wait for the next.
    wanted = index <= HelpersOf(job);
    if (wanted) {
      WakeNext(index, HelpersOf(job));
      Work(job, index);
    }
  }
}

void WorkerPool::BeginFrame() {
  if (m_workers.empty() || m_frameDepth++ > 0) return;
  m_frameSteps = 0;
  // The gap seen after the last step ran to this frame: the helpers watch
  // for the frame's first step instead of napping through it.
  m_gapNs.store(-1, std::memory_order_relaxed);
  // Counted before the look at the beds, as a worker counts itself asleep
  // before its last look at the frames: each one either sees the frame or
  // is woken here.
  m_frame.fetch_add(1);
  WakeNext(0, static_cast<int32_t>(m_workers.size()));
  m_shares.KeepCaller();
}

void WorkerPool::WakeNext(int32_t index, int32_t upTo) {
  // A worker counts itself asleep before its last look at the job and the
  // frames, so one that is wanted is either seen here or sees them itself.
  // Waking is a system call (tens of microseconds on a virtual machine):
  // only when asleep.
  const int32_t first = index == 0 ? 1 : 2 * index, last = index == 0 ? 1 : 2 * index + 1;
  for (int32_t k = first; k <= last && k <= upTo && k < static_cast<int32_t>(m_beds.size()); ++k) {
    Bed& bed = m_beds[k];
    if (bed.asleep.load()) {
      bed.wake.fetch_add(1);
      FutexWake(bed.wake, 1);
    }
  }
}

void WorkerPool::EndFrame() {
  if (m_workers.empty() || m_frameDepth == 0 || --m_frameDepth > 0) return;
  m_frame.fetch_add(1);
  m_shares.ReleaseCaller();
}

ParallelScope::ParallelScope(WorkerPool* pool) : m_previous(t_scope) { t_scope = pool; }

ParallelScope::~ParallelScope() { t_scope = m_previous; }

int32_t ParallelThreads() { return t_scope ? t_scope->Threads() : 1; }

void ParallelFor(int32_t count, const std::function<void(int32_t)>& task, double shareNs) {
  if (t_scope && t_scope->Threads() > 1 && count > 1) {
    WorkerPool* pool = t_scope;
    const int32_t threads = pool->Plan(task.target_type(), count, shareNs, true);
    // A task that asks for more strips runs them itself: the pool is busy.
    ParallelScope inner(nullptr);
    pool->RunPlanned(count, task, threads, WorkerPool::Claim::InOrder);
    return;
  }
  for (int32_t i = 0; i < count; ++i) task(i);
}

namespace {
// Eight strips a thread: the last strips, run by whichever thread is free,
// are short, so a helper that woke late (tens of microseconds on a busy or
// virtual machine) leaves the others a short tail.
constexpr int32_t kStripsPerThread = 8;

// Strips of at least minRows rows (multiples of align but the last) that
// `rows` can be cut into at all.
int32_t CuttableStrips(int32_t rows, int32_t minRows, int32_t align) {
  return std::min(rows / std::max(minRows, 1), (rows + align - 1) / align);
}

// Bound i (of n + 1) of rows [from, to) cut into n strips that start on
// multiples of align from `from`.
int32_t Cut(int32_t from, int32_t to, int32_t n, int32_t i, int32_t align) {
  if (i >= n) return to;
  const int64_t units = (to - from + align - 1) / align;
  return std::min(to, from + static_cast<int32_t>(units * i / n) * align);
}

// The first of a step's rows [0, rows) that lies in thread k's part of the
// frame (of `threads` equal parts), on a multiple of align.
int32_t HomeStart(const RowPlace::Place& place, int32_t first, int32_t rows, int32_t align, int32_t k,
                  int32_t threads) {
  const int64_t frameRow = static_cast<int64_t>(place.frameRows) * k / threads;
  // The step's rows ascend with the frame's: the first at or past it.
  int64_t r = frameRow - place.offset;
  r = (r > 0 ? (r + place.scale - 1) / place.scale : -((-r) / place.scale)) - first;
  r = std::clamp<int64_t>((r + align / 2) / align * align, 0, rows);
  return static_cast<int32_t>(r);
}

void RowStrips(const std::type_info& site, int32_t rows, int32_t minRows, int32_t align, int32_t first,
               const std::function<void(int32_t, int32_t, int32_t)>& task) {
  if (rows <= 0) return;
  align = std::max(align, 1);
  WorkerPool* pool = t_scope;
  const int32_t most = CuttableStrips(rows, minRows, align);
  if (!pool || pool->Threads() <= 1 || most <= 1) {
    task(0, 0, rows);
    return;
  }
  const int32_t threads = pool->Plan(site, rows);
  // The strips come in runs of perPart, run k cut from rows [home[k],
  // home[k + 1]) and taken first by thread k when there is a run a thread.
  std::vector<int32_t> home{0, rows};
  int32_t perPart = threads > 1 ? std::min(most, kStripsPerThread * threads) : 1;
  const RowPlace::Place* place = RowPlace::Current();
  if (threads > 1 && place) {
    // Each thread's strips cover its part of the frame, as in every step
    // placed so: the rows the steps before left in its cache.
    perPart = std::max(1, std::min(kStripsPerThread, most / threads));
    home.assign(static_cast<size_t>(threads) + 1, 0);
    for (int32_t k = 1; k < threads; ++k)
      home[k] = std::max(home[k - 1], HomeStart(*place, first, rows, align, k, threads));
    home[threads] = rows;
  }
  const int32_t parts = static_cast<int32_t>(home.size()) - 1;
  ParallelScope inner(nullptr);
  pool->RunPlanned(
      parts * perPart,
      [&](int32_t s) {
        const int32_t k = s / perPart, j = s % perPart;
        const int32_t b = Cut(home[k], home[k + 1], perPart, j, align);
        const int32_t e = Cut(home[k], home[k + 1], perPart, j + 1, align);
        if (e > b) task(s, b, e);
      },
      threads, WorkerPool::Claim::OwnRangeFirst);
}
}  // namespace

void ParallelRows(int32_t rows, int32_t minRows, int32_t align,
                  const std::function<void(int32_t, int32_t)>& task, int32_t first) {
  RowStrips(task.target_type(), rows, minRows, align, first,
            [&task](int32_t, int32_t b, int32_t e) { task(b, e); });
}

int32_t MostRowStrips(int32_t rows, int32_t minRows, int32_t align) {
  if (rows <= 0) return 0;
  const int32_t most = CuttableStrips(rows, minRows, std::max(align, 1));
  return most <= 1 || !t_scope ? 1 : std::min(most, kStripsPerThread * t_scope->Threads());
}

void ParallelRowStrips(int32_t rows, int32_t minRows, int32_t align,
                       const std::function<void(int32_t, int32_t, int32_t)>& task, int32_t first) {
  RowStrips(task.target_type(), rows, minRows, align, first, task);
}

namespace {
thread_local const RowPlace::Place* t_place = nullptr;
}  // namespace

RowPlace::RowPlace(int32_t offset, int32_t scale, int32_t frameRows)
    : m_place{offset, std::max(scale, 1), frameRows}, m_previous(t_place) {
  t_place = frameRows > 0 ? &m_place : nullptr;
}

RowPlace::~RowPlace() { t_place = m_previous; }

const RowPlace::Place* RowPlace::Current() { return t_place; }

}  // namespace enh
