// The movie checker at work: an open given up while FFmpeg spends minutes
// inside one call (a compressed movie box of segment indexes, read from
// memory) ends the checker's child at once, by the movie's stop and by the
// player's Interrupt; a file that changes after it was checked is read no
// further.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "HostileMovies.h"
#include "MovieCheckers.h"
#include "media/Movie.h"
#include "media/Player.h"

extern "C" {
#include <libavutil/error.h>
}

namespace {

using namespace media;

std::string Clip(const char* name) { return std::string(CLIPS_DIR) + "/" + name; }

template <typename F>
bool Until(F done, int seconds = 60) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// `open` started on a thread, given up by `giveUp` once the checker's child
// opens the file: the open answers `given` and the child is gone by then.
void ExpectGivenUpAtOnce(const std::function<int()>& open, const std::function<void()>& giveUp, int given) {
  auto opened = std::async(std::launch::async, open);
  std::vector<pid_t> children;
  ASSERT_TRUE(Until([&] { return !(children = testenv::CheckingChildren(::getpid())).empty(); }))
      << "no checker's child opened the file";
  giveUp();
  EXPECT_EQ(opened.get(), given);
  for (const pid_t child : children) EXPECT_TRUE(testenv::Ended(child)) << "the child goes on";
}

TEST(MovieChecker, AnOpenGivenUpEndsTheChildThatCostsItAtOnce) {
  const auto path = testenv::MakeTempDir("given-up") / "indexes.mov";
  testenv::WriteSquareCostFile(path, testenv::SquareCost::kCompressedIndexes, 65535);
  {
    SCOPED_TRACE("the movie");
    std::atomic<bool> stop{false};
    Movie m;
    ExpectGivenUpAtOnce([&] { return m.Open(path.string(), Movie::Pace::kAsFast, &stop) == 0 ? 0 : m.OpenError(); },
                        [&] { stop = true; }, AVERROR_EXIT);
  }
  {
    SCOPED_TRACE("the player");
    Player player;
    ExpectGivenUpAtOnce([&] { return player.Open(path.string()); }, [&] { player.Interrupt(); }, AVERROR_EXIT);
  }
}

// A file read as it was checked: once it changed, its reads fail, so that
// what no check saw is never read.
TEST(MovieChecker, AFileThatChangesAfterItWasCheckedIsReadNoFurther) {
  const auto path = testenv::MakeTempDir("changed") / "index.mov";
  std::filesystem::copy_file(Clip("index.mov"), path);
  Movie m;
  ASSERT_EQ(m.Open(path.string()), 0);
  Frame f;
  ASSERT_EQ(m.FrameAt(0, f), 0);
  {
    std::ofstream more(path, std::ios::binary | std::ios::app);
    more << "more";
  }
  EXPECT_EQ(m.FrameAt(1500, f), -1) << "a picture read after the file changed";
  std::vector<uint8_t> sound;
  EXPECT_EQ(m.SeekSound(900), 0);
  EXPECT_LE(m.ReadSound(4410, sound), 0) << "sound read after the file changed";
}

}  // namespace
