#pragma once
// A small pool of threads that one frame's work is spread over. The pixel
// kernels split their rows into strips and ask ParallelFor to run them: on
// the pool that the calling thread lent to them (ParallelScope), or one after
// the other when there is none. Every strip computes exactly what it would
// compute alone, so a frame comes out the same on any number of threads.
//
// The calling thread works too and never waits long for a helper that has
// not started: strips are claimed one at a time, so a helper that wakes
// late (a busy machine) finds them done and costs only its wake-up.
//
// Strips of rows are handed out in as many ranges as threads, each thread
// taking its own range first: the same rows go to the same thread from one
// step to the next, and stay in its cache. A thread done with its own helps
// with the others' from their back, but only where that pays, as a strip
// read from another's cache takes several times as long: with a range whose
// owner is still at the first half of it or goes so slowly that the rest
// of it would take longer still (Lags), and with one whose owner has not
// come for half the step's time (its processor may be busy with another
// program). Tasks that may wait for earlier ones are claimed in order
// instead.
//
// Threads pay only where each has a share of work worth waking it for:
// waking a sleeping helper costs some microseconds of processor time and a
// helper that watches for work burns it. So each step is timed on the
// caller alone (its first runs, and now and then again as the load on the
// machine changes) and then gets as many threads (1, 2, 4, ...) as it has
// shares of work, up to the pool's. A count is kept while it cuts the step
// to at most StepCost::kMostWallShare of its time on the count below: a step whose
// strips wait on one another or on memory gives the threads that do not pay
// back (and tries them again later, less often each time they did not pay).
// Judging by time only, never by one run, a busy moment elsewhere on the
// machine does not take the threads from the steps that need them. Helpers
// watch for the next step only when it came soon after the last time, or
// all through a frame in flight (BeginFrame), whose steps then take every
// thread from two small shares of work on: the helpers are awake anyway,
// and each keeps the same rows from one step to the next. Each helper
// keeps to a processor of its own, and the frame's caller to the others
// (ProcessorShares), so the rows stay in the same caches from one frame to
// the next too.

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <typeinfo>
#include <vector>

#include "ProcessorShares.h"
#include "StepCosts.h"

namespace enh {

class WorkerPool {
 public:
  // Work a thread is worth waking for: a step gets two threads with two
  // shares of time on one, four with four, and so on.
  static constexpr double kShareNs = 100'000;
  static constexpr int32_t kJudgeRuns = StepCost::kJudgeRuns;
  // Runs of a new pool's steps before they run on their threads and are
  // timed there: the ones alone, and the first on the threads.
  static constexpr int32_t kRunsToLearn = kJudgeRuns + 2;

  // threads: all the threads that work, the caller's included (1: none started).
  explicit WorkerPool(int32_t threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  int32_t Threads() const { return static_cast<int32_t>(m_workers.size()) + 1; }
  // The processor helper `index` (1, 2, ...) keeps to (-1: none of its own).
  int32_t HelperProcessor(int32_t index) const { return m_shares.HelperProcessor(index); }

  // How the tasks of a job are claimed: all in order, or in one range per
  // thread, each thread's own range first (neighbouring tasks, same thread).
  enum class Claim { InOrder, OwnRangeFirst };

  // Runs task(i) for every i in [0, count), on the calling thread and at most
  // `helpers` workers (the first ones); returns once all have run. One Run
  // at a time.
  void Run(int32_t count, const std::function<void(int32_t)>& task, int32_t helpers = kAllHelpers,
           Claim claim = Claim::InOrder);
  static constexpr int32_t kAllHelpers = 1 << 15;

  // A step in two halves, for the kernels' calls: Plan gives the threads the
  // step called from `site` with `size` is worth (1 the first times, to learn
  // its cost), RunPlanned runs its strips on that many and learns from it.
  // shareNs: the work a thread must have to be worth waking. Tasks that
  // may wait for one another (`waits`) keep only the threads seen to pay,
  // within a frame too.
  int32_t Plan(const std::type_info& site, int32_t size, double shareNs = kShareNs, bool waits = false);
  void RunPlanned(int32_t count, const std::function<void(int32_t)>& task, int32_t threads, Claim claim);

  // A frame in flight: from BeginFrame to EndFrame its steps follow one
  // another closely, so the helpers are woken once at its start and watch
  // for each next step instead of sleeping between them (a wake-up takes
  // tens of microseconds on a virtual machine, a step's whole share on a
  // small one); through a gap that was long before they nap until shortly
  // before the next step is due. They sleep again at its end or when no
  // step came for kFrameWatchNs. Steps then take threads for smaller
  // shares of work. Frames nest: the outermost counts.
  void BeginFrame();
  void EndFrame();
  class Frame {
   public:
    explicit Frame(WorkerPool* pool) : m_pool(pool) {
      if (m_pool) m_pool->BeginFrame();
    }
    ~Frame() {
      if (m_pool) m_pool->EndFrame();
    }
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

   private:
    WorkerPool* m_pool;
  };
  // How long a range waits for its owner to start before others take it:
  // half the step's time on its threads (from then on they would end it
  // sooner than an owner that has not come: its processor may be busy with
  // another program), but at least as long as a helper woken from a sleep
  // or a nap may take to come, and at most kLateOwnerNs.
  static constexpr int64_t kLateOwnerNs = 200'000;
  static constexpr int64_t kLeastLateOwnerNs = 50'000;
  // The longest a helper watches in a frame (with no step seen yet).
  static constexpr int64_t kFrameWatchNs = 1'000'000;
  // The share of work a thread is worth while the helpers watch: a step
  // costs them no wake-up then, only the strips' hand-over.
  static constexpr double kWatchedShareNs = 12'500;

  // The most threads a pool gets when the caller does not say: the processor's.
  static int32_t DefaultThreads();

  // For tests of results on any number of threads: every step of every pool
  // on all its threads from its first run, whatever it pays.
  static void SpreadEveryStep(bool on);

 private:
  // One range of a job's strips: the job's tag (high half), the next strip
  // and the end (16 bits each). A claim succeeds only while the job it was
  // read for is still open, since a finished job's ranges are all empty.
  struct alignas(64) Range {
    std::atomic<uint64_t> strips{0};
    std::atomic<uint32_t> owner{0};
    std::atomic<int64_t> since{0};  // when its owner began it
  };
  // A worker's own word to sleep on, so that a job wakes just the workers it wants.
  struct alignas(64) Bed {
    std::atomic<uint32_t> wake{0};
    std::atomic<bool> asleep{false};
  };

  void WorkerLoop(int32_t index);
  // The three ways a worker waits for a job newer than `seen`, each giving
  // the job word it saw last. Watch spins for at most ns (untilDone: only
  // while the open job has strips running), or until the frames move on
  // from `frame`; Nap sleeps for at most ns; Sleep until a job or a frame
  // begun since `frame`.
  uint64_t Watch(uint32_t seen, int64_t ns, uint32_t frame, bool untilDone);
  uint64_t Nap(Bed& bed, uint32_t seen, uint32_t frame, int64_t ns);
  uint64_t Sleep(Bed& bed, uint32_t seen, uint32_t frame);
  // Workers are woken in a tree, so the caller makes one system call and
  // not one a worker: the caller (index 0) wakes worker 1, and each worker
  // that takes a job or a frame wakes workers 2 index and 2 index + 1, of
  // those up to `upTo`, where asleep.
  void WakeNext(int32_t index, int32_t upTo);
  // Whether an owner that has claimed `claimed` strips of its range, with
  // `left` more to go, lags so far behind a thread whose own strips took
  // ownNs each that a strip of its range is worth taking from another's
  // cache (kFarCost times as long).
  static bool Lags(const Range& range, int32_t claimed, int32_t left, double ownNs);
  static constexpr double kFarCost = 3.0;
  // Claims and runs strips of the job `job` (as m_job holds it) until none is
  // left, from range `own` first.
  void Work(uint64_t job, int32_t own);
  void RunJob(int32_t count, const std::function<void(int32_t)>& task, int32_t helpers, Claim claim);
  // Threads of a level (1, 2, 4, ... the pool's) and the pool's top level.
  int32_t LevelThreads(int32_t level) const;
  int32_t TopLevel() const;
  // Where the gap after a step is learned: by its place among the frame's
  // steps (from 0; -1: out of a frame), else with the step's cost.
  double* GapSlot(StepCost* step, int32_t place);
  static int64_t GapAfter(const double* gap);
  static constexpr int32_t kMostFrameSteps = 1024;

  std::vector<std::thread> m_workers;
  std::vector<Bed> m_beds;  // one per worker, by its index (0: the caller's, unused)
  std::vector<Range> m_ranges;
  // The open job: its tag (high half), whether each thread has a range of
  // its own (bit 16) and the helpers it wants (low 16 bits).
  std::atomic<uint64_t> m_job{0};
  std::atomic<const std::function<void(int32_t)>*> m_task{nullptr};
  std::atomic<int32_t> m_count{0};
  std::atomic<int32_t> m_done{0};      // strips of the open job finished
  std::atomic<int64_t> m_jobStart{0};  // when the open job was given out
  std::atomic<int64_t> m_lateNs{kLateOwnerNs};  // when its ranges' owners count as late
  std::atomic<int64_t> m_watchNs{0};   // how long an idle helper watches for the next job
  std::atomic<int64_t> m_gapNs{-1};    // the open job's step was followed by this gap before (-1: not seen)
  std::atomic<bool> m_callerSleeps{false};
  // Frames begun so far (odd: one is in flight), on a line of its own as
  // the watching helpers read it all the time.
  alignas(64) std::atomic<uint32_t> m_frame{0};
  std::atomic<bool> m_stop{false};

  // The caller's own: what the steps cost, the last step run on helpers and
  // when it ended.
  StepCosts m_costs;
  StepCost* m_planned = nullptr;
  int64_t m_plannedLateNs = kLateOwnerNs;
  int32_t m_plannedLevel = 0;
  double* m_lastGap = nullptr;      // where the gap after the last step run on helpers goes
  std::vector<double> m_frameGaps;  // the gap after each step of a frame, by its place
  int32_t m_frameSteps = 0;         // steps of the frame in flight so far
  int32_t m_frameDepth = 0;         // frames begun and not ended (they nest)
  int64_t m_lastSharedEnd = 0;
  ProcessorShares m_shares;
};

// Lends a pool to the kernels for the calls made on this thread while the
// scope lives (null: none). Scopes nest; the inner one wins.
class ParallelScope {
 public:
  explicit ParallelScope(WorkerPool* pool);
  ~ParallelScope();
  ParallelScope(const ParallelScope&) = delete;
  ParallelScope& operator=(const ParallelScope&) = delete;

 private:
  WorkerPool* m_previous;
};

// Threads the current scope offers (1 without one).
int32_t ParallelThreads();

// task(i) for i in [0, count), spread over the current scope's pool on the
// threads that pay for the step (tried only once it takes two shareNs on one
// thread). Tasks are claimed in order, so a task may wait for an earlier
// one; such a step asks for a larger share, since its threads also wait on
// one another.
void ParallelFor(int32_t count, const std::function<void(int32_t)>& task,
                 double shareNs = WorkerPool::kShareNs);

// Rows [0, rows) cut into strips of at least minRows rows (a multiple of
// `align` rows each, but the last), about as many as the threads the step
// is worth times eight; task(begin, end) for each, spread over the pool.
// Under a RowPlace, row r of the step is the place's row first + r, and
// each thread's strips cover its part of the frame.
void ParallelRows(int32_t rows, int32_t minRows, int32_t align,
                  const std::function<void(int32_t, int32_t)>& task, int32_t first = 0);

// The same strips with their numbers, task(strip, begin, end), for steps
// that keep a result per strip and sum them after: strip is below
// MostRowStrips(rows, minRows, align) (in the current scope). The strips
// lie as ParallelRows' do, so a thread gets the rows it had in the steps
// before.
int32_t MostRowStrips(int32_t rows, int32_t minRows, int32_t align);
void ParallelRowStrips(int32_t rows, int32_t minRows, int32_t align,
                       const std::function<void(int32_t, int32_t, int32_t)>& task, int32_t first = 0);

// Where the rows of the steps run on this thread while it lives lie in the
// frame, for steps whose rows are not the frame's own (a pyramid level with
// its borders, rows of blocks): a kernel's row y is the frame's row
// offset + y * scale at a level of frameRows rows. Each thread then takes
// the same part of the frame in every step (the k-th of as many as there
// are threads), and finds the rows that the steps before it left in its
// own cache rather than another processor's. Places nest; the inner wins.
class RowPlace {
 public:
  struct Place {
    int32_t offset, scale, frameRows;
  };
  RowPlace(int32_t offset, int32_t scale, int32_t frameRows);
  ~RowPlace();
  RowPlace(const RowPlace&) = delete;
  RowPlace& operator=(const RowPlace&) = delete;
  // The innermost on this thread (null: none).
  static const Place* Current();

 private:
  Place m_place;
  const Place* m_previous;
};

}  // namespace enh
