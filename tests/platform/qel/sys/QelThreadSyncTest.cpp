/*
 * Drives the thread and synchronisation wrappers through their states: threads created suspended
 * unless QEL_THREAD_START_NOW, resumed, waited on with time-outs, terminated or closed while
 * running, and events, mutexes and critical sections shared by several threads. Worker holds a
 * manual-reset event and two counters shared by the test body and WaitForGo, and the tests poll
 * those counters with QelSleep instead of trusting fixed delays. A Worker must outlive every
 * thread that waits on its event, since its destructor closes it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "qel/QelSync.h"
#include "qel/QelThread.h"

namespace {

struct Worker {
  QelEventRef go = QelCreateEvent(1, 0);
  std::atomic<int> runs{0};
  std::atomic<int> woken{0};  // the thread is done with the event
  ~Worker() { QelCloseEvent(go); }
};

// Counts its start before blocking, so a test can tell the thread ran; 7 comes back as the exit
// code.
uint32_t WaitForGo(void* arg) {
  auto* w = static_cast<Worker*>(arg);
  ++w->runs;
  QelWaitEvent(w->go, QEL_INFINITE);
  ++w->woken;
  return 7;
}

}  // namespace

TEST(QelThread, StartsOnResumeAndWaitsWithTimeOut) {
  Worker w;
  QelThreadRef t = QelCreateThread(WaitForGo, &w, 0, 0);
  ASSERT_NE(t, nullptr);
  // 20 ms would let a started thread run, so runs staying 0 shows it is suspended.
  QelSleep(20);
  EXPECT_EQ(w.runs, 0);  // created suspended
  EXPECT_EQ(QelWaitThread(t, 0), QEL_WAIT_FAILED);  // would never end
  // The first resume of the suspended thread returns 1, a second one 0.
  EXPECT_EQ(QelResumeThread(t), 1u);
  EXPECT_EQ(QelResumeThread(t), 0u);
  // Resumed, it runs once the machine gives it a turn, and then waits.
  for (int i = 0; i < 2000 && w.runs == 0; ++i) QelSleep(5);
  EXPECT_EQ(w.runs, 1);
  EXPECT_EQ(QelWaitThread(t, 30), QEL_WAIT_TIMEOUT);
  QelSetEvent(w.go);
  EXPECT_EQ(QelWaitThread(t, QEL_INFINITE), QEL_WAIT_OBJECT_0);
  uint32_t code = 0;
  EXPECT_EQ(QelGetThreadExitCode(t, &code), 1);
  EXPECT_EQ(code, 7u);
  EXPECT_EQ(QelSetThreadPriority(t, 2), 1);
  QelCloseThreadRef(t);
  EXPECT_EQ(QelResumeThread(nullptr), QEL_RESUME_FAILED);
  EXPECT_EQ(QelWaitThread(nullptr, 0), QEL_WAIT_FAILED);
}

TEST(QelThread, TerminateNeverStartsASuspendedThreadAndJoinsARunningOne) {
  Worker w;
  QelThreadRef idle = QelCreateThread(WaitForGo, &w, 0, 0);
  // Terminating a thread that was never resumed succeeds, its exit code is the one given, and it
  // cannot be resumed afterwards; runs stays 0, so WaitForGo never ran.
  EXPECT_EQ(QelTerminateThread(idle, 1), 1);
  EXPECT_EQ(QelResumeThread(idle), QEL_RESUME_FAILED);
  EXPECT_EQ(QelWaitThread(idle, 0), QEL_WAIT_OBJECT_0);
  uint32_t code = 0;
  QelGetThreadExitCode(idle, &code);
  EXPECT_EQ(code, 1u);
  QelCloseThreadRef(idle);
  EXPECT_EQ(w.runs, 0);

  QelThreadRef running = QelCreateThread(WaitForGo, &w, QEL_THREAD_START_NOW, 0);
  while (w.runs == 0) QelSleep(1);
  // Setting the event lets the blocked thread end, and only then can the terminate call return.
  std::thread stopper([&] { QelSleep(20); QelSetEvent(w.go); });
  EXPECT_EQ(QelTerminateThread(running, 1), 1);  // returns once it has ended
  EXPECT_EQ(QelWaitThread(running, 0), QEL_WAIT_OBJECT_0);
  stopper.join();
  QelCloseThreadRef(running);
}

TEST(QelThread, ClosingARunningThreadLetsItFinish) {
  static Worker w;  // outlives the detached thread
  QelThreadRef t = QelCreateThread(WaitForGo, &w, QEL_THREAD_START_NOW, 0);
  while (w.runs == 0) QelSleep(1);
  // The handle is closed while the thread still waits; setting the event afterwards must still
  // wake it.
  QelCloseThreadRef(t);
  QelSetEvent(w.go);
  // It wakes and runs on without its handle; the event outlives its wait.
  while (w.woken == 0) QelSleep(1);
}

TEST(QelSync, EventResetKinds) {
  // The first argument makes the event manual-reset and the second sets its initial state, as the
  // events here show.
  QelEventRef manual = QelCreateEvent(1, 0);
  EXPECT_EQ(QelWaitEvent(manual, 0), QEL_WAIT_TIMEOUT);
  EXPECT_EQ(QelWaitEvent(manual, 20), QEL_WAIT_TIMEOUT);
  QelSetEvent(manual);
  EXPECT_EQ(QelWaitEvent(manual, 0), QEL_WAIT_OBJECT_0);
  EXPECT_EQ(QelWaitEvent(manual, 0), QEL_WAIT_OBJECT_0);  // stays set
  QelResetEvent(manual);
  EXPECT_EQ(QelWaitEvent(manual, 0), QEL_WAIT_TIMEOUT);
  QelCloseEvent(manual);

  QelEventRef automatic = QelCreateEvent(0, 1);
  EXPECT_EQ(QelWaitEvent(automatic, 0), QEL_WAIT_OBJECT_0);
  EXPECT_EQ(QelWaitEvent(automatic, 10), QEL_WAIT_TIMEOUT);  // consumed
  std::thread setter([&] { QelSleep(10); QelSetEvent(automatic); });
  EXPECT_EQ(QelWaitEvent(automatic, QEL_INFINITE), QEL_WAIT_OBJECT_0);
  setter.join();
  QelCloseEvent(automatic);
  EXPECT_EQ(QelWaitEvent(nullptr, 0), QEL_WAIT_FAILED);
}

TEST(QelSync, AutoResetEventReleasesOneWaiterPerSet) {
  QelEventRef e = QelCreateEvent(0, 0);
  std::atomic<int> through{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) {
    waiters.emplace_back([&] {
      if (QelWaitEvent(e, 2000) == QEL_WAIT_OBJECT_0) ++through;
    });
  }
  // Each set waits for its release before the next, since two sets on an already signalled
  // auto-reset event would count once; the 2000 ms limit keeps a missed release from hanging the
  // join.
  for (int i = 0; i < 3; ++i) {
    QelSetEvent(e);
    while (through < i + 1) QelSleep(1);
  }
  for (auto& t : waiters) t.join();
  EXPECT_EQ(through, 3);
  QelCloseEvent(e);
}

TEST(QelSync, MutexOwnership) {
  QelMutexRef m = QelCreateMutex(0);
  EXPECT_EQ(QelWaitMutex(m, QEL_INFINITE), QEL_WAIT_OBJECT_0);
  EXPECT_EQ(QelWaitMutex(m, 0), QEL_WAIT_OBJECT_0);  // recursive
  std::thread other([&] {
    EXPECT_EQ(QelWaitMutex(m, 20), QEL_WAIT_TIMEOUT);
    EXPECT_EQ(QelReleaseMutex(m), 0);  // not the owner
  });
  other.join();
  // The owner took the mutex twice, so two releases succeed and a third returns 0.
  EXPECT_EQ(QelReleaseMutex(m), 1);
  EXPECT_EQ(QelReleaseMutex(m), 1);
  EXPECT_EQ(QelReleaseMutex(m), 0);
  std::thread later([&] {
    EXPECT_EQ(QelWaitMutex(m, 0), QEL_WAIT_OBJECT_0);
    EXPECT_EQ(QelReleaseMutex(m), 1);
  });
  later.join();
  QelCloseMutex(m);
}

TEST(QelSync, CriticalSectionGuardsSharedData) {
  CQelCriticalSection section;
  int64_t counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        std::lock_guard<CQelCriticalSection> hold(section);
        // Locking again while lock_guard holds the section needs it to be recursive; 4 threads ×
        // 10000 increments give 40000.
        section.Lock();  // recursive
        ++counter;
        section.Unlock();
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 40000);
  QelCriticalSection bare;
  EXPECT_EQ(QelEnterCriticalSection(&bare), 0);  // not initialised
  // A bare QelCriticalSection refuses Enter until Init; each later step returns 1.
  EXPECT_EQ(QelInitCriticalSection(&bare), 1);
  EXPECT_EQ(QelEnterCriticalSection(&bare), 1);
  EXPECT_EQ(QelLeaveCriticalSection(&bare), 1);
  EXPECT_EQ(QelDeleteCriticalSection(&bare), 1);
}
