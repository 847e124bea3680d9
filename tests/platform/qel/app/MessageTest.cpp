/*
 * These tests check how messages reach a window on the main thread. PostMessage only queues a
 * message, and the window gets it once the glib main context is iterated, in order for each
 * sender. SendMessage runs the window at once when called on the main thread; from any other
 * thread it waits until the main loop has run it and gives back the window's answer. A window that
 * is closed and deleted drops its queued messages and takes no new ones. The tests also cover
 * timer messages under a manual clock and a detached thread that is still posting while the
 * process exits.
 */
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

#include "qel/QelHeadless.h"
#include "qel/QelMessage.h"
#include "qel/QelWindow.h"

namespace {

constexpr uint32_t kWorkDone = 3027;

class Receiver : public CQelWindow {
 public:
  std::map<QELWPARAM, std::vector<QELLPARAM>> by_sender;
  size_t total = 0;
  bool off_main = false;
  // wp is used as the sender's id and lp as its sequence number; the answer lp*2 lets the Send
  // test check its result (21 gives 42, 5 gives 10).
  intptr_t ProcessMessage(uint32_t msg, QELWPARAM wp, QELLPARAM lp, bool& handled) override {
    if (msg == kWorkDone) {
      off_main |= !QelIsMainThread();
      by_sender[wp].push_back(lp);
      ++total;
      handled = true;
      return lp * 2;
    }
    return CQelWindow::ProcessMessage(msg, wp, lp, handled);
  }
};

TEST(Messages, PostedFromWorkersArriveInOrderPerSenderOnTheMainThread) {
  Receiver w;
  ASSERT_EQ(w.Create(QEL_TEST_LAYOUTS "/Dialog.aui", nullptr, nullptr), 1);
  constexpr int kThreads = 4, kEach = 500;
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&w, t] {
      for (int i = 0; i < kEach; ++i) PostMessage(w.GetWindowRef(), kWorkDone, t, i);
    });
  }
  for (auto& th : workers) th.join();
  EXPECT_EQ(w.total, 0u);  // nothing runs before the loop does
  while (w.total < size_t(kThreads * kEach)) g_main_context_iteration(nullptr, TRUE);
  EXPECT_FALSE(w.off_main);
  for (int t = 0; t < kThreads; ++t) {
    const auto& got = w.by_sender[t];
    ASSERT_EQ(got.size(), size_t(kEach));
    // Order is checked only within each sender; how the senders' messages interleave is not
    // checked.
    for (int i = 0; i < kEach; ++i) ASSERT_EQ(got[size_t(i)], i) << "sender " << t;
  }
}

TEST(Messages, SendWaitsForTheMainThreadAndAnswers) {
  Receiver w;
  ASSERT_EQ(w.Create(QEL_TEST_LAYOUTS "/Dialog.aui", nullptr, nullptr), 1);
  EXPECT_EQ(SendMessage(w.GetWindowRef(), kWorkDone, 9, 21), 42);  // main thread: at once
  std::atomic<intptr_t> answer{-1};
  std::thread worker([&] { answer = SendMessage(w.GetWindowRef(), kWorkDone, 1, 5); });
  // The worker stays blocked until the main thread runs its message, so this pumps without
  // blocking and yields when the queue is empty.
  while (answer.load() < 0) {
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::yield();
  }
  worker.join();
  EXPECT_EQ(answer.load(), 10);
  EXPECT_FALSE(w.off_main);
}

TEST(Messages, PendingMessagesOfAClosedWindowAreDropped) {
  auto* w = new Receiver();
  ASSERT_EQ(w->Create(QEL_TEST_LAYOUTS "/Dialog.aui", nullptr, nullptr), 1);
  WindowRef ref = w->GetWindowRef();
  std::thread worker([ref] { EXPECT_EQ(PostMessage(ref, kWorkDone, 0, 1), 1); });
  worker.join();
  w->Close();
  delete w;  // the queued message must not reach freed memory
  qel::headless::PumpUntilIdle();
  // Once the window is gone, a post returns 0 and a send answers 0 from a worker thread.
  EXPECT_EQ(PostMessage(ref, kWorkDone, 0, 3), 0);
  intptr_t answer = -1;
  std::thread sender([&] { answer = SendMessage(ref, kWorkDone, 0, 2); });
  sender.join();
  EXPECT_EQ(answer, 0);
}

TEST(Messages, WindowTimersArriveAsMessage275) {
  // With the manual clock, timers fire only when Advance moves time, which keeps the tick count
  // the same on every run.
  qel::headless::UseManualClock(true);
  struct Ticker : CQelWindow {
    std::vector<QELWPARAM> ids;
    intptr_t ProcessMessage(uint32_t msg, QELWPARAM wp, QELLPARAM lp, bool& handled) override {
      if (msg == QEL_WM_TIMER) ids.push_back(wp);
      return CQelWindow::ProcessMessage(msg, wp, lp, handled);
    }
  } w;
  ASSERT_EQ(w.Create(QEL_TEST_LAYOUTS "/Dialog.aui", nullptr, nullptr), 1);
  w.SetTimer(3000, 1000, 10);
  qel::headless::Advance(1020);
  // Each timer message carries the timer's id 3000 as wp.
  EXPECT_EQ(w.ids, (std::vector<QELWPARAM>{3000, 3000, 3000}));
  w.Close();
  qel::headless::Advance(1000);  // closing removed the timer
  EXPECT_EQ(w.ids.size(), 3u);
  qel::headless::UseManualClock(false);
}

// A thread the program does not wait for (a recovery the quit leaves to the
// next start) may still post while the process ends and its globals go.
TEST(Messages, AThreadLeftRunningMayPostWhileTheProcessEnds) {
  // The exit races with the posting thread, so the check runs in five forked children, and a crash
  // kills only the child.
  for (int round = 0; round < 5; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::atomic<bool> posting{false};
      // The detached thread posts forever; the child exits only after one post has finished, so
      // globals are torn down while posting goes on.
      std::thread([&posting] {
        for (;;) {
          qel::RunOnMain([] {});
          posting = true;
        }
      }).detach();
      while (!posting) std::this_thread::yield();
      std::exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Any crash during teardown would show up as a signal status or a nonzero exit code.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round << ", status " << status;
  }
}

}  // namespace
