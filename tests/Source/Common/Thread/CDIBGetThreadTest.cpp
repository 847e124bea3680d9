#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "CDIBGetThread.h"
#include "DibHelper.h"
#include "TestEnvironment.h"
#include "qel/QelSync.h"

namespace {

// What a callback saw; the walk over `count` items stops past the last.
struct Walk {
  int32_t count = 0;
  std::mutex lock;
  std::vector<int32_t> seen;
  QelEventRef reached = QelCreateEvent(1, 0);   // set at `pauseAt`
  QelEventRef go_on = QelCreateEvent(1, 1);
  int32_t pauseAt = -1;
  ~Walk() {
    QelCloseEvent(reached);
    QelCloseEvent(go_on);
  }
};

int Visit(int32_t index, const void* first, const void* second) {
  auto* w = static_cast<Walk*>(const_cast<void*>(first));
  EXPECT_EQ(second, static_cast<const void*>(&w->count));
  {
    std::lock_guard<std::mutex> lock(w->lock);
    w->seen.push_back(index);
  }
  if (index == w->pauseAt) {
    QelSetEvent(w->reached);
    QelWaitEvent(w->go_on, QEL_INFINITE);
  }
  return index < w->count ? 1 : 0;
}

}  // namespace

TEST(CDIBGetThread, WalksFromTheStartIndexUntilThePastTheEnd) {
  struct Case {
    int32_t start, count;
    std::vector<int32_t> seen;
  } cases[] = {{0, 0, {0}}, {0, 3, {0, 1, 2, 3}}, {2, 4, {2, 3, 4}}};
  for (const Case& c : cases) {
    Walk w;
    w.count = c.count;
    auto* t = new CDIBGetThread(c.start, &w, &w.count, &Visit);
    EXPECT_EQ(CDIBGetThread::GetThread(), t);
    EXPECT_EQ(t->WaitFor(), QEL_WAIT_OBJECT_0);
    delete t;  // already finished: returns at once
    EXPECT_EQ(CDIBGetThread::GetThread(), nullptr);
    EXPECT_EQ(w.seen, c.seen) << "start " << c.start;
  }
}

TEST(CDIBGetThread, ANewThreadStopsThePreviousOneFirst) {
  Walk first;
  first.count = 1000000;
  first.pauseAt = 5;
  QelResetEvent(first.go_on);
  auto* a = new CDIBGetThread(0, &first, &first.count, &Visit);
  ASSERT_EQ(QelWaitEvent(first.reached, QEL_INFINITE), QEL_WAIT_OBJECT_0);
  QelSetEvent(first.go_on);  // the item in hand finishes, then the stop is seen

  Walk second;
  second.count = 2;
  auto* b = new CDIBGetThread(0, &second, &second.count, &Visit);
  EXPECT_EQ(CDIBGetThread::GetThread(), b);
  size_t firstSeen;
  {
    std::lock_guard<std::mutex> lock(first.lock);
    firstSeen = first.seen.size();
  }
  EXPECT_GE(firstSeen, 6u);
  EXPECT_LT(firstSeen, 1000000u);
  (void)a;  // deleted by b's construction
  CDIBGetThread::StopCurrent();
  EXPECT_EQ(CDIBGetThread::GetThread(), nullptr);
  EXPECT_EQ(first.seen.size(), firstSeen);  // it ended for good
}

TEST(CDIBGetThread, ANullCallbackEndsAtOnce) {
  auto* t = new CDIBGetThread(0, nullptr, nullptr, nullptr);
  EXPECT_EQ(t->WaitFor(), QEL_WAIT_OBJECT_0);
  EXPECT_EQ(t->GetStatus() & 2, 2);
  CDIBGetThread::StopCurrent();
}

namespace {

// The thumbnail of a movie whose open takes long (a slow disk, stood in
// for by holding the open while a file exists), made by the walk.
struct SlowThumb {
  std::u16string movie;
  std::atomic<int> made{0};
  std::atomic<bool> inside{false};
};

int MakeSlowThumb(int32_t index, const void* first, const void*) {
  auto* t = static_cast<SlowThumb*>(const_cast<void*>(first));
  if (index > 0) return 0;
  t->inside = true;
  unsigned char* dib = DibGetFromVideoFile(t->movie.c_str(), 64, 48);
  if (dib) ++t->made;
  DIBDelete(dib);
  return 1;
}

}  // namespace

// Stopping the walk (its album goes) gives a movie's open up at once: it
// held the album's window until the open was over, a minute for some files.
TEST(CDIBGetThread, StoppingItGivesUpAMoviesOpenAtOnce) {
  const auto dir = testenv::MakeTempDir("thumbs");
  const auto movie = dir / "slow.mov", hold = dir / "hold";
  ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=160x120:rate=10:duration=1 '" +
                         movie.string() + "'").c_str()),
            0);
  testenv::WriteFile(hold, "");
  ::setenv("DUNSELLOW_HOLD_OPEN", hold.c_str(), 1);
  SlowThumb thumb;
  thumb.movie = movie.u16string();
  new CDIBGetThread(0, &thumb, nullptr, &MakeSlowThumb);
  while (!thumb.inside) std::this_thread::yield();
  // A guard against a hang: the hold goes after a long while, and the test
  // says so.
  std::atomic<bool> stopped{false}, released{false};
  std::thread guard([&] {
    for (int i = 0; i < 3000 && !stopped; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!stopped) {
      released = true;
      std::filesystem::remove(hold);
    }
  });
  CDIBGetThread::StopCurrent();
  stopped = true;
  guard.join();
  ::unsetenv("DUNSELLOW_HOLD_OPEN");
  EXPECT_FALSE(released) << "the walk stopped only once the open was let go";
  EXPECT_EQ(thumb.made, 0);
  EXPECT_EQ(CDIBGetThread::GetThread(), nullptr);
}
