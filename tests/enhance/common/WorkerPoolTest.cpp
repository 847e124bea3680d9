// The worker pool the kernels spread a frame's strips over.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "StepCosts.h"
#include "WorkerPool.h"

namespace {

// Every task runs exactly once, whatever the threads, the task count and
// the way tasks are claimed (more tasks than one job holds included).
TEST(WorkerPool, RunsEveryTaskOnce) {
  using Claim = enh::WorkerPool::Claim;
  for (int threads : {1, 2, 5}) {
    enh::WorkerPool pool(threads);
    EXPECT_EQ(pool.Threads(), threads);
    for (Claim claim : {Claim::InOrder, Claim::OwnRangeFirst})
      for (int count : {0, 1, 3, 7, 100, 70000}) {
        std::vector<std::atomic<int>> runs(count);
        pool.Run(count, [&](int32_t i) { runs[i]++; }, enh::WorkerPool::kAllHelpers, claim);
        for (int i = 0; i < count; ++i)
          ASSERT_EQ(runs[i].load(), 1) << threads << " threads, " << count << " tasks, task " << i;
      }
  }
}

// Strips cover the rows once, start on the alignment and leave none out,
// numbered or not; without a scope the rows come in one piece on the
// calling thread.
TEST(WorkerPool, RowsCoverEveryRowOnce) {
  struct Case { int threads, rows, minRows, align; };
  enh::WorkerPool::SpreadEveryStep(true);
  for (const Case c : {Case{1, 100, 8, 1}, Case{4, 1080, 32, 1}, Case{4, 1081, 32, 2}, Case{3, 5, 1, 2},
                       Case{8, 7, 32, 1}, Case{4, 0, 8, 1}}) {
    enh::WorkerPool pool(c.threads);
    const enh::ParallelScope scope(&pool);
    std::vector<std::atomic<int>> seen(c.rows);
    std::atomic<int> strips{0};
    enh::ParallelRows(c.rows, c.minRows, c.align, [&](int32_t r0, int32_t r1) {
      EXPECT_EQ(r0 % c.align, 0);
      EXPECT_LT(r0, r1);
      strips++;
      for (int r = r0; r < r1; ++r) seen[r]++;
    });
    for (int r = 0; r < c.rows; ++r) ASSERT_EQ(seen[r].load(), 1) << c.rows << " rows, row " << r;
    if (c.threads == 1 || c.rows < 2 * c.minRows)
      EXPECT_LE(strips.load(), 1);
    else
      EXPECT_GE(strips.load(), c.threads);
    // Numbered, each number once and below the most there can be.
    const int most = enh::MostRowStrips(c.rows, c.minRows, c.align);
    std::vector<std::atomic<int>> numbers(std::max(most, 1)), again(c.rows);
    enh::ParallelRowStrips(c.rows, c.minRows, c.align, [&](int32_t strip, int32_t r0, int32_t r1) {
      ASSERT_LT(strip, most);
      numbers[strip]++;
      for (int r = r0; r < r1; ++r) again[r]++;
    });
    for (int r = 0; r < c.rows; ++r) ASSERT_EQ(again[r].load(), 1) << c.rows << " rows in numbered strips, row " << r;
    for (int n = 0; n < most; ++n) EXPECT_LE(numbers[n].load(), 1) << c.rows << " rows, strip " << n;
  }
  enh::WorkerPool::SpreadEveryStep(false);
  int calls = 0;
  enh::ParallelRows(50, 1, 1, [&](int32_t r0, int32_t r1) {
    EXPECT_EQ(r0, 0);
    EXPECT_EQ(r1, 50);
    ++calls;
  });
  EXPECT_EQ(calls, 1);
}

// A strip that spreads work of its own runs it itself instead of waiting on
// the busy pool, and the scope ends with its block.
TEST(WorkerPool, NestedWorkRunsInPlace) {
  enh::WorkerPool pool(4);
  {
    const enh::ParallelScope scope(&pool);
    EXPECT_EQ(enh::ParallelThreads(), 4);
    std::atomic<int> inner{0};
    enh::ParallelFor(8, [&](int32_t) {
      EXPECT_EQ(enh::ParallelThreads(), 1);
      enh::ParallelFor(3, [&](int32_t) { inner++; });
    });
    EXPECT_EQ(inner.load(), 24);
  }
  EXPECT_EQ(enh::ParallelThreads(), 1);
}

// A job that asks for fewer helpers gets no more threads than that, however
// many are idle; every task still runs once.
TEST(WorkerPool, HelpersAreCapped) {
  enh::WorkerPool pool(5);
  for (int helpers : {0, 1, 2, 4}) {
    std::mutex m;
    std::set<std::thread::id> threads;
    std::vector<std::atomic<int>> runs(40);
    pool.Run(
        40,
        [&](int32_t i) {
          runs[i]++;
          std::this_thread::sleep_for(std::chrono::microseconds(200));
          const std::lock_guard lock(m);
          threads.insert(std::this_thread::get_id());
        },
        helpers);
    for (int i = 0; i < 40; ++i) ASSERT_EQ(runs[i].load(), 1) << helpers << " helpers, task " << i;
    EXPECT_LE(static_cast<int>(threads.size()), helpers + 1);
  }
}

// A step starts on the caller alone; once timed there, it gets as many
// threads as it has shares of work (8 x 1 ms: all four here).
TEST(WorkerPool, StepsGetTheThreadsTheirWorkIsWorth) {
  enh::WorkerPool pool(4);
  const enh::ParallelScope scope(&pool);
  const std::function<void(int32_t)> step = [](int32_t) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); };
  std::vector<int32_t> planned;
  for (int frame = 0; frame < 5; ++frame) {
    planned.push_back(pool.Plan(step.target_type(), 8));
    enh::ParallelFor(8, step);
  }
  // One untimed run and three timed ones on the caller alone.
  EXPECT_EQ(planned, (std::vector<int32_t>{1, 1, 1, 1, 4}));
}

// What a step's runs take, as the machine would time them, and the levels
// (threads 1, 2, 4, ...) the step is given after each.
struct StepRun {
  enh::StepCost step;
  std::vector<int32_t> levels;
  // wallNs(level, run) is the time of run `run` on level `level`.
  // watched: within a frame in flight, as the pool plans and judges them.
  template <typename Wall>
  void Run(int runs, Wall wallNs, int32_t top = 2, bool watched = false) {
    const double share = watched ? enh::WorkerPool::kWatchedShareNs : enh::WorkerPool::kShareNs;
    for (int run = 0; run < runs; ++run) {
      const int32_t level = step.PlanLevel(top, share, watched);
      levels.push_back(level);
      step.Learn(level, wallNs(level, int(levels.size()) - 1));
    }
  }
  size_t First(int32_t level, size_t from = 0) const {
    return size_t(std::find(levels.begin() + ptrdiff_t(from), levels.end(), level) - levels.begin());
  }
};

// A step whose threads cut its time keeps them; one whose strips only wait
// on one another gives four threads, then two, back, and tries two again
// later.
TEST(StepCost, KeepsTheThreadsThatPay) {
  StepRun pays;
  pays.Run(40, [](int32_t level, int) { return 8e6 / (1 << level); });
  EXPECT_EQ(pays.First(2), 4u);
  for (size_t run = 4; run < pays.levels.size(); ++run) EXPECT_EQ(pays.levels[run], 2) << run;

  StepRun serial;
  serial.Run(200, [](int32_t, int) { return 8e6; });
  const size_t gaveBack = serial.First(0, 5);
  ASSERT_LT(gaveBack, serial.levels.size()) << "the threads given back";
  EXPECT_LT(serial.First(1, 5), gaveBack) << "two tried before one";
  EXPECT_LT(serial.First(1, gaveBack), serial.levels.size()) << "two tried again";
}

// A run the machine interrupted (twenty times as long) neither takes the
// threads from a step that pays for them nor gives them to one that does
// not: on one thread, on the most, and while a level is judged.
TEST(StepCost, OneSlowRunMovesNoThreads) {
  for (const int slowRun : {2, 6, 8, 40}) {
    StepRun pays;
    pays.Run(60, [&](int32_t level, int run) { return (run == slowRun ? 20 : 1) * 8e6 / (1 << level); });
    for (size_t run = 4; run < pays.levels.size(); ++run)
      EXPECT_EQ(pays.levels[run], 2) << "slow run " << slowRun << ", run " << run;
    StepRun serial;
    serial.Run(60, [&](int32_t, int run) { return run == slowRun ? 20 * 8e6 : 8e6; });
    EXPECT_EQ(serial.levels.back(), 0) << "slow run " << slowRun;
  }
}

// Within a frame a step with two shares goes straight to every thread and
// stays there whatever its times; a smaller one stays on the caller.
TEST(StepCost, WatchedStepsTakeEveryThread) {
  struct Case {
    const char* name;
    double singleNs;
    double share;  // of one thread's time, per level
    int32_t level;
  };
  const Case cases[] = {
      {"halves on each level", 8e6, 0.5, 2},
      {"slower on threads", 8e6, 1.3, 2},
      {"two shares", 2.1 * enh::WorkerPool::kWatchedShareNs, 0.6, 2},
      {"under two shares", 1.9 * enh::WorkerPool::kWatchedShareNs, 0.6, 0},
  };
  for (const Case& c : cases) {
    StepRun run;
    run.Run(
        200, [&](int32_t level, int) { return c.singleNs * std::pow(c.share, level); }, 2, true);
    // Timed alone first (one untimed run, three timed), and now and then again.
    for (size_t i = 4; i < run.levels.size(); ++i)
      EXPECT_TRUE(run.levels[i] == c.level || run.levels[i] == 0) << c.name << ", run " << i << ": " << run.levels[i];
    EXPECT_GT(std::count(run.levels.begin(), run.levels.end(), c.level), 190) << c.name;
  }
}

// Steps in frames (nested too) and between them run every task once,
// however the helpers wait for them: watching through short gaps, napping
// through long ones, asleep between frames.
TEST(WorkerPool, FramesKeepEveryTaskOnce) {
  enh::WorkerPool pool(4);
  const enh::ParallelScope scope(&pool);
  const auto busyFor = [](int microseconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(microseconds);
    while (std::chrono::steady_clock::now() < until) {
    }
  };
  for (int frame = 0; frame < 30; ++frame) {
    const enh::WorkerPool::Frame outer(frame % 5 ? &pool : nullptr);
    const enh::WorkerPool::Frame inner(frame % 2 ? &pool : nullptr);
    for (int gap : {0, 20, 400}) {
      busyFor(gap);
      std::vector<std::atomic<int>> runs(6);
      enh::ParallelFor(6, [&](int32_t i) {
        busyFor(25);
        runs[i]++;
      });
      for (int i = 0; i < 6; ++i) ASSERT_EQ(runs[i].load(), 1) << "frame " << frame << ", task " << i;
      for (int rows : {1, 70, 1080}) {
        std::vector<std::atomic<int>> seen(rows);
        enh::ParallelRows(rows, 8, 1, [&](int32_t r0, int32_t r1) {
          for (int r = r0; r < r1; ++r) seen[r]++;
        });
        for (int r = 0; r < rows; ++r) ASSERT_EQ(seen[r].load(), 1) << "frame " << frame << ", row " << r;
      }
    }
  }
}

// Tasks are claimed in order, so each may wait for the one before it (a
// wavefront) on any number of threads and helpers.
TEST(WorkerPool, TasksMayWaitForEarlierOnes) {
  for (int threads : {1, 2, 5}) {
    enh::WorkerPool pool(threads);
    for (int helpers : {0, 1, 4}) {
      std::vector<std::atomic<int>> done(64);
      pool.Run(
          64,
          [&](int32_t i) {
            while (i > 0 && done[i - 1].load() == 0) std::this_thread::yield();
            done[i] = 1;
          },
          helpers);
      for (int i = 0; i < 64; ++i) ASSERT_EQ(done[i].load(), 1) << threads << " threads, task " << i;
    }
  }
}

// Under a row place, no strip straddles two threads' parts of the frame
// (but for the rows its alignment makes it take), whatever the step's rows
// hold beyond the frame (borders) and however many frame rows a step row
// stands for, and every row still comes once.
TEST(WorkerPool, PlacedRowsKeepToEachThreadsPartOfTheFrame) {
  struct Case { int threads, rows, first, offset, scale, frameRows, align; };
  enh::WorkerPool::SpreadEveryStep(true);
  for (const Case c : {Case{4, 1208, 0, -64, 1, 1080, 1}, Case{4, 604, 0, -32, 1, 540, 2},
                       Case{3, 1096, -8, 0, 1, 1080, 2}, Case{4, 135, 0, 0, 8, 1080, 1},
                       Case{2, 80, 10, 5, 1, 100, 1}}) {
    enh::WorkerPool pool(c.threads);
    const enh::ParallelScope scope(&pool);
    const enh::RowPlace place(c.offset, c.scale, c.frameRows);
    std::vector<std::atomic<int>> seen(c.rows);
    std::mutex lock;
    std::vector<std::pair<int, int>> strips;
    enh::ParallelRowStrips(
        c.rows, 8, c.align,
        [&](int32_t, int32_t r0, int32_t r1) {
          for (int r = r0; r < r1; ++r) seen[r]++;
          const std::lock_guard<std::mutex> hold(lock);
          strips.emplace_back(r0, r1);
        },
        c.first);
    for (int r = 0; r < c.rows; ++r) ASSERT_EQ(seen[r].load(), 1) << c.rows << " rows, row " << r;
    // The part of the frame a step row lies in (frame rows past either end
    // count to the first and the last part).
    auto part = [&](int r) {
      const long frameRow = c.offset + static_cast<long>(c.first + r) * c.scale;
      return std::clamp<long>(frameRow * c.threads / c.frameRows, 0, c.threads - 1);
    };
    // Strips start on multiples of align: a cut may miss by less.
    for (const auto& [r0, r1] : strips)
      EXPECT_EQ(part(std::min(r0 + c.align - 1, r1 - 1)), part(std::max(r0, r1 - c.align)))
          << c.rows << " rows: strip [" << r0 << ", " << r1 << ") straddles a part";
    EXPECT_GE(static_cast<int>(strips.size()), c.threads);
  }
  enh::WorkerPool::SpreadEveryStep(false);
}

// A helper stuck at the first strip of its range (its processor busy with
// another program) while the caller has done with its own: the caller takes
// the rest of that range, past the half it leaves to an owner at work, as
// the helper has been at one strip longer than the caller took for all of
// its own. Each thread waits for what the other did, and the one wait for
// time is as long as all that came before it, so a busy machine changes
// nothing.
TEST(WorkerPool, ThreadsTakeOverFromAnOwnerThatLagsFarBehind) {
  using Clock = std::chrono::steady_clock;
  enh::WorkerPool pool(2);
  const std::thread::id caller = std::this_thread::get_id();
  // Bounded only so that a pool that never takes over fails instead of hanging.
  const auto waitUntil = [](const std::function<bool()>& done) {
    const auto until = Clock::now() + std::chrono::seconds(30);
    while (!done() && Clock::now() < until) std::this_thread::yield();
  };
  for (int job = 0; job < 3; ++job) {
    std::atomic<bool> helperBegan{false};
    std::atomic<int> helperRan{0}, callerTook{0};
    const Clock::time_point given = Clock::now();
    pool.Run(
        16,
        [&](int32_t i) {
          if (std::this_thread::get_id() != caller) {
            // The helper's first strip (8) lasts until the caller has taken
            // the rest of its range.
            if (helperRan++ > 0) return;
            helperBegan = true;
            waitUntil([&] { return callerTook.load() == 7; });
          } else if (i == 0) {
            // The caller's own range begins with the helper at work on its own.
            waitUntil([&] { return helperBegan.load(); });
          } else if (i >= 8 && callerTook++ == 0) {
            // The first strip taken from the helper's back (the half it may
            // take from any owner): the helper is held at its strip for
            // longer than all the caller did before it.
            std::this_thread::sleep_until(Clock::now() + (Clock::now() - given));
          }
        },
        enh::WorkerPool::kAllHelpers, enh::WorkerPool::Claim::OwnRangeFirst);
    ASSERT_EQ(callerTook.load(), 7) << "strips of the helper's range run by the caller in job " << job;
    EXPECT_EQ(helperRan.load(), 1) << "job " << job;
  }
}

// Each helper runs on a processor of its own, and the caller keeps off
// them while a frame is in flight and gets its own processors back after.
// The job is the new pool's first, given out before its helpers started:
// they take their share of it all the same.
TEST(WorkerPool, HelpersKeepToProcessorsOfTheirOwn) {
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof(allowed), &allowed), 0);
  const int cpus = CPU_COUNT(&allowed);
  if (cpus < 2) GTEST_SKIP() << "one processor";
  const int threads = std::min(cpus, 4);
  enh::WorkerPool pool(threads);
  std::set<int> own;
  for (int i = 1; i < threads; ++i) {
    const int cpu = pool.HelperProcessor(i);
    ASSERT_TRUE(CPU_ISSET(cpu, &allowed)) << "helper " << i;
    own.insert(cpu);
  }
  ASSERT_EQ(static_cast<int>(own.size()), threads - 1);
  {
    const enh::WorkerPool::Frame frame(&pool);
    cpu_set_t caller;
    ASSERT_EQ(sched_getaffinity(0, sizeof(caller), &caller), 0);
    for (int cpu : own) EXPECT_FALSE(CPU_ISSET(cpu, &caller)) << "the caller may run on helper processor " << cpu;
    // Each task holds its thread until all have started, so each runs on
    // a thread of its own.
    std::atomic<int> started{0};
    std::mutex lock;
    std::vector<cpu_set_t> seen;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    pool.Run(threads, [&](int32_t) {
      cpu_set_t mine;
      sched_getaffinity(0, sizeof(mine), &mine);
      {
        const std::lock_guard<std::mutex> hold(lock);
        seen.push_back(mine);
      }
      started++;
      while (started.load() < threads && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    });
    ASSERT_EQ(started.load(), threads) << "tasks started in the 10 s given";
    std::set<int> helpersSeen;
    for (const cpu_set_t& mask : seen) {
      if (CPU_EQUAL(&mask, &caller)) continue;
      ASSERT_EQ(CPU_COUNT(&mask), 1);
      for (int cpu : own)
        if (CPU_ISSET(cpu, &mask)) helpersSeen.insert(cpu);
    }
    EXPECT_EQ(helpersSeen, own) << "every helper took a task, each on its own processor";
  }
  cpu_set_t after;
  ASSERT_EQ(sched_getaffinity(0, sizeof(after), &after), 0);
  EXPECT_TRUE(CPU_EQUAL(&after, &allowed));
}

}  // namespace
