// The player's opener let go while its open is inside one call of FFmpeg's
// (read in this process here, as a reading process reads a file within its
// budget: a compressed movie box of segment indexes that takes FFmpeg a
// moment): the opener is not waited for, its thread
// ends by itself and is counted until then, so that a program ending
// meanwhile does not wait for it either. The opener waited for its open.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <memory>
#include <thread>

#include "HostileMovies.h"
#include "MovieOpener.h"
#include "TestEnvironment.h"
#include "media/Reading.h"

namespace {

template <typename F>
bool Until(F done, int seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Processor seconds this process has spent.
double Spent() {
  struct rusage use {};
  ::getrusage(RUSAGE_SELF, &use);
  return double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) + double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

}  // namespace

TEST(MovieOpener, OneLetGoInsideFFmpegIsNotWaitedFor) {
  media::OpenFilesInThisProcess();
  const auto path = testenv::MakeTempDir("opener") / "indexes.mov";
  testenv::WriteSquareCostFile(path, testenv::SquareCost::kCompressedIndexes, 8192);
  const double before = Spent();
  auto opener = std::make_unique<CMovieOpener>(std::make_unique<media::Player>(), path.string(), nullptr);
  // Well inside FFmpeg's reading of the movie box (some 2 s of processor),
  // where nothing looks at the open's stop.
  ASSERT_TRUE(Until([&] { return Spent() - before > 0.3 || opener->Ended(); }, 120));
  ASSERT_FALSE(opener->Ended()) << "FFmpeg read the movie box sooner than it takes";
  opener.reset();
  EXPECT_EQ(CMovieOpener::Running(), 1) << "the opener waited for its open";
  EXPECT_TRUE(Until([] { return CMovieOpener::Running() == 0; }, 300)) << "the open never ended";
}
