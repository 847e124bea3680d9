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

#include <algorithm>
#include <cstdint>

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

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// Bytes of a process's address space now, and the most it has held.
uint64_t AddressSpace(pid_t pid, bool peak) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  const std::string key = peak ? "VmPeak:" : "VmSize:";
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key, 0) == 0) return std::stoull(line.substr(key.size())) * 1024;
  return 0;
}

// The checker's child is bounded by the kernel: an open that would hold
// hundreds of megabytes (a title that inflates to 200 MB, and its copy)
// gets no more address space than the child began with, 256 MB and what a
// picture of a size still unknown needs (a 1080p one: 17 pictures of 3
// bytes a pixel and one of 4). (The sanitizers' shadow memory takes the
// address space a bound on it would need.)
TEST(MovieChecker, ItsChildHoldsNoMoreThanItsBudget) {
  const auto path = testenv::MakeTempDir("memory") / "title.mp3";
  testenv::WriteInflatingTitleMp3(path, 200u << 20);
  Movie m;
  auto opened = std::async(std::launch::async, [&] { return m.Open(path.string()); });
  std::vector<pid_t> children;
  ASSERT_TRUE(Until([&] { return !(children = testenv::CheckingChildren(::getpid())).empty(); }));
  const std::vector<pid_t> checkers = testenv::ChildrenOf(::getpid(), "dunsellow-movie");
  ASSERT_EQ(checkers.size(), 1u);
  const uint64_t base = AddressSpace(checkers.front(), false);
  uint64_t most = 0;
  Until([&] {
    most = std::max(most, AddressSpace(children.front(), true));
    return testenv::Ended(children.front());
  });
  EXPECT_EQ(opened.get(), -1);
  EXPECT_EQ(m.OpenError(), AVERROR_INVALIDDATA);
  const uint64_t bound = base + (uint64_t(256) << 20) + uint64_t(1920) * 1080 * (17 * 3 + 4);
  EXPECT_GT(most, base) << "the child was never seen";
  EXPECT_LE(most, bound + (uint64_t(16) << 20)) << "address space past the budget, MB: " << (most >> 20);
}
#endif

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
