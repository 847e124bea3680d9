#pragma once
// The refused-files table: crafted files that once cost a program that
// opened them gigabytes or minutes (HostileMovies.h), each as it is and
// behind an ID3v2 tag, pictures whose aspect would make them thousands of
// times too wide, and the same shapes in ordinary sizes, which open; and
// files of the containers the player takes that cost FFmpeg a minute inside
// one call (CostlyFiles). Every road that opens a file from outside (the
// movie, the player, an album's thumbnail, the movie editor) opens an
// ordinary movie once (one reading process of it), and each row in a child
// process of its own with 2 s of processor at most and within 256 MB: the
// file is refused, or opens, and nothing of it costs the program more than
// its reading process does.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "HostileMovies.h"
#include "media/Reading.h"

namespace testenv {

struct RefusedMovie {
  std::string name;
  std::function<bool(const std::filesystem::path&)> write;  // false when it could not be made
  bool opens;          // else refused as damaged
  bool pictureTrack;   // when it opens: a movie with pictures
  bool picture = true;  // and a first picture that decodes
};

inline std::vector<RefusedMovie> RefusedMovies() {
  std::vector<RefusedMovie> rows;
  auto add = [&](std::string name, std::function<void(const std::filesystem::path&)> write, bool opens,
                 bool picture = true) {
    // Each as it is, and behind a tag, which FFmpeg reads past.
    rows.push_back({name, [write](const std::filesystem::path& p) { return write(p), true; }, opens, true, picture});
    rows.push_back({"tagged-" + name,
                    [write](const std::filesystem::path& p) {
                      write(p);
                      PutTagBefore(p);
                      return true;
                    },
                    opens, true, picture});
  };
  const struct {
    SampleClaim claim;
    uint32_t count;
    const char* name;
  } claims[] = {{SampleClaim::kFragmentRun, 0xFFFFFF, "run"},
                {SampleClaim::kSampleSizes, 0xFFFFFF, "sizes"},
                {SampleClaim::kChunkSamples, 0x7FFFFFFF, "chunks"},
                {SampleClaim::kTimeEntries, 0xFFFFFF, "times"}};
  const struct {
    MovieBoxLayout layout;
    const char* name;
  } layouts[] = {{MovieBoxLayout::kPlain, ""},
                 {MovieBoxLayout::kTooLong, "-too-long"},
                 {MovieBoxLayout::kLastToTheEnd, "-last"}};
  for (const auto& c : claims)
    for (const auto& l : layouts)
      add(std::string(c.name) + l.name + ".mov",
          [c, l](const std::filesystem::path& p) { WriteSampleClaimMovie(p, c.claim, c.count, l.layout); }, false);
  const struct {
    HiddenCost cost;
    uint32_t count;
    const char* name;
  } hidden[] = {{HiddenCost::kEditedTrack, 40000, "edited.mov"},
                {HiddenCost::kEditedTracks, 40000, "edited-four.mov"},
                {HiddenCost::kUnnamedSound, 0x7FFFFFFF, "unnamed-sound.mov"},
                {HiddenCost::kCompressedMovie, 0xFFFFFF, "compressed.mov"},
                {HiddenCost::kHiddenMovieBox, 0xFFFFFF, "hidden-movie.mov"},
                {HiddenCost::kThreeTracks, 20000000, "three-tracks.mov"},
                {HiddenCost::kNoMovieBox, 3000000, "no-movie.mov"},
                {HiddenCost::kBoxesAfterMovie, 5000000, "boxes-after.mov"},
                {HiddenCost::kEncryptedSamples, 4000000, "encrypted.mov"}};
  for (const auto& h : hidden)
    add(h.name, [h](const std::filesystem::path& p) { WriteHiddenCostMovie(p, h.cost, h.count); }, false);
  // The same tables claiming what their bytes hold open, compressed or not,
  // and so does a picture 281,474,976,710,836 ms in.
  // (Their one picture is a byte of no picture.)
  add("one.mov", [](const std::filesystem::path& p) { WriteSampleClaimMovie(p, SampleClaim::kSampleSizes, 1); }, true,
      false);
  add("compressed-one.mov",
      [](const std::filesystem::path& p) { WriteHiddenCostMovie(p, HiddenCost::kCompressedMovie, 1); }, true, false);
  add("encrypted-one.mov",
      [](const std::filesystem::path& p) { WriteHiddenCostMovie(p, HiddenCost::kEncryptedSamples, 1); }, true, false);
  add("far.mov", [](const std::filesystem::path& p) { WriteFarFrameMovie(p, 281474976710836u); }, true);
  // Pictures whose aspect, or display size, would show them thousands of
  // times too wide or too narrow: the aspect is ignored.
  rows.push_back({"aspect-wide.mov", [](const std::filesystem::path& p) { return WritePixelAspectMovie(p, 32767, 1); },
                  true, true, true});
  rows.push_back({"aspect-narrow.mov",
                  [](const std::filesystem::path& p) { return WritePixelAspectMovie(p, 1, 32767); }, true, true, true});
  rows.push_back({"display-wide.mkv", [](const std::filesystem::path& p) { return WriteDisplaySizeMovie(p, 65535, 1); },
                  true, true, true});
  return rows;
}

// Files that cost FFmpeg a minute of processor inside one call, of each
// container the player takes, and the same shapes in ordinary sizes, which
// open.
inline std::vector<RefusedMovie> CostlyFiles() {
  std::vector<RefusedMovie> rows;
  const struct {
    SquareCost shape;
    uint32_t many, few;
    const char* name;
    bool pictureTrack;
  } square[] = {{SquareCost::kMatroskaTags, 70000, 10, "tags.mka", false},
                {SquareCost::kFlacComments, 90000, 10, "comments.flac", false},
                {SquareCost::kMp3TextFrames, 60000, 10, "text-frames.mp3", false},
                {SquareCost::kWavInfo, 300000, 10, "information.wav", false},
                {SquareCost::kSegmentIndexes, 32768, 10, "segment-indexes.mov", true},
                {SquareCost::kCompressedIndexes, 65535, 10, "compressed-indexes.mov", true}};
  for (const auto& q : square) {
    rows.push_back({q.name, [q](const std::filesystem::path& p) { return WriteSquareCostFile(p, q.shape, q.many), true; },
                    false, q.pictureTrack, false});
    rows.push_back({std::string("few-") + q.name,
                    [q](const std::filesystem::path& p) { return WriteSquareCostFile(p, q.shape, q.few), true; }, true,
                    q.pictureTrack, false});
  }
  rows.push_back({"tagged-stream.ts", [](const std::filesystem::path& p) { return WriteTaggedTransportStream(p, 45000); },
                  false, false, false});
  rows.push_back({"few-tagged-stream.ts",
                  [](const std::filesystem::path& p) { return WriteTaggedTransportStream(p, 10); }, true, false,
                  false});
  // A picture said to be 64 x 48 whose PNG makes it 10000 x 10000 (400 MB
  // made, and a long decode).
  rows.push_back({"oversized-picture.mov",
                  [](const std::filesystem::path& p) { return WriteOversizedPictureMovie(p, 10000, 10000), true; },
                  false, true, false});
  rows.push_back({"few-oversized-picture.mov",
                  [](const std::filesystem::path& p) { return WriteOversizedPictureMovie(p, 64, 48), true; }, true, true,
                  false});
  return rows;
}

// What a road made of a file: opened (a picture, for the roads that make
// one), refused, or something else (a failure of another kind).
enum RoadOutcome { kRoadOpened = 0, kRoadRefused = 1, kRoadOther = 2 };
// What a road needs of a file to open it: that it opens, that it is a movie
// with pictures (the movie editor), that its first picture decodes (an
// album's thumbnail).
enum class RoadNeeds { kAFile, kPictures, kAPicture };

// The resident kilobytes of this process now.
inline long ResidentKb() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

// Each row written into `dir` and opened by `open` in a child process: 2 s
// of processor at most (SIGXCPU ends it then), a peak under 256 MB above
// what the child began with (this process's, much more under the
// sanitizers). A few children at a time: each costly row takes its
// reading process's budget.
inline void ExpectEachRefusedOrOpenedWithinTheBudget(const std::vector<RefusedMovie>& rows,
                                                     const std::filesystem::path& dir, const char* road,
                                                     RoadNeeds needs,
                                                     const std::function<int(const std::filesystem::path&)>& open) {
  // An ordinary movie opened here first, once by the road (one reading
  // process of it): the reading program this starts serves the children
  // too, which need not start one each.
  const std::filesystem::path first = dir / "first.mov";
  WriteFarFrameMovie(first, 1000);
  const int before = media::ReadingProcessesStarted();
  EXPECT_EQ(open(first), kRoadOpened) << "an ordinary movie by " << road;
  EXPECT_EQ(media::ReadingProcessesStarted() - before, 1) << "opens of an ordinary movie by " << road;
  constexpr size_t kAtATime = 4;
  std::map<pid_t, std::pair<const RefusedMovie*, long>> running;  // and its resident kB at the start
  auto reap = [&] {
    int status = 0;
    struct rusage use {};
    const pid_t child = ::wait4(-1, &status, 0, &use);
    const auto it = running.find(child);
    ASSERT_NE(it, running.end());
    const RefusedMovie& row = *it->second.first;
    const long base = it->second.second;
    running.erase(it);
    const std::string what = row.name + " by " + road;
    const bool opens =
        row.opens && (needs == RoadNeeds::kAFile || (row.pictureTrack && (needs == RoadNeeds::kPictures || row.picture)));
    if (WIFEXITED(status))
      EXPECT_EQ(WEXITSTATUS(status), opens ? kRoadOpened : kRoadRefused) << what;
    else
      ADD_FAILURE() << what << ": ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << " ("
                    << SIGXCPU << ": past 2 s of processor)";
    EXPECT_LT(use.ru_maxrss, base + 256 * 1024) << what << ": peak kB, from " << base;
    std::filesystem::remove(dir / row.name);
  };
  for (const RefusedMovie& row : rows) {
    const std::filesystem::path path = dir / row.name;
    ASSERT_TRUE(row.write(path)) << row.name << " could not be made";
    while (running.size() >= kAtATime) reap();
    const long base = ResidentKb();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const struct rlimit cpu = {2, 3};
      ::setrlimit(RLIMIT_CPU, &cpu);
      ::_exit(open(path));
    }
    running[child] = {&row, base};
  }
  while (!running.empty()) reap();
}

}  // namespace testenv
