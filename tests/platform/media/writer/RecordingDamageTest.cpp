// Leftovers of recordings that are damaged or claim what their bytes cannot
// hold. Damage between fragments (zeros over a fragment header, a flipped
// bit in a size) loses that fragment only: the recovery steps past it,
// indexes what follows and keeps every byte. Tables that claim more than
// their data are refused within a few megabytes, and the program goes on.
// Copies keep a leftover's holes, an index past 4 GB points at its samples,
// and the finish syncs each step before the next counts on it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/MovieBoxes.h"
#include "RecordingDamage.h"
#include "RecordingFixtures.h"
#include "recording/RecordingWalk.h"
#include "media/Movie.h"

namespace {

using namespace writertest;
using media::boxes::Tag;

// `bytes` with the box at `at` given a 64-bit size of `size`, written over
// the first bytes of its body.
std::string WithWideSize(std::string bytes, size_t at, uint64_t size) {
  Put32(bytes, at, 1);
  for (int i = 0; i < 8; ++i) bytes[at + 8 + size_t(i)] = char(size >> (56 - 8 * i));
  return bytes;
}

std::vector<TopBox> Fragments(const std::string& bytes) {
  std::vector<TopBox> moofs;
  for (const TopBox& b : TopBoxes(bytes))
    if (b.type == "moof") moofs.push_back(b);
  return moofs;
}

// Each picture's checksum, in the order shown.
std::string Pictures(const fs::path& path) {
  return mediatools::Run("ffmpeg -nostdin -v error -i " + mediatools::Quote(path) +
                         " -map 0:v -f framemd5 - | grep -v '^#' | sed 's/.*,//'");
}

uint64_t VideoSamples(const fs::path& path) {
  const moviehead::Header h = moviehead::Read(path);
  return h.Find("vide") ? h.Find("vide")->sttsSamples : 0;
}

// Where the sound ends, as FFmpeg reads it: its start and its length.
double SoundEnds(const fs::path& path) {
  const std::string line = mediatools::RunLine("ffprobe -v error -select_streams a -show_entries "
                                               "stream=start_time,duration -of csv=p=0 " + mediatools::Quote(path));
  const size_t comma = line.find(',');
  return comma == std::string::npos ? -1 : Seconds(line.substr(0, comma)) + Seconds(line.substr(comma + 1));
}

int64_t DiskBytes(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? int64_t(st.st_blocks) * 512 : -1;
}

// `bytes` written to `path` with a hole of `hole` bytes, inside a top-level
// 'free' box (or, not `boxed`, a hole alone), after the fragment that ends
// at `at`: the fragments after it lie that much further.
void WriteWithHole(const fs::path& path, const std::string& bytes, size_t at, uint64_t hole, bool boxed = true) {
  std::string box(16, '\0');
  Put32(box, 0, 1);
  Put32(box, 4, Tag("free"));
  const uint64_t size = hole + 16;
  for (int i = 0; i < 8; ++i) box[8 + size_t(i)] = char(size >> (56 - 8 * i));
  if (!boxed) box.assign(16, '\0');
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  // The fragments after it say where their data is from the file's start.
  std::string rest = bytes.substr(at);
  for (size_t p = rest.find("tfhd"); p != std::string::npos; p = rest.find("tfhd", p + 4)) {
    if (!(uint8_t(rest[p + 7]) & 1)) continue;
    const uint64_t base = moviehead::detail::Be(rest, p + 12, 8) + size;
    for (int i = 0; i < 8; ++i) rest[p + 12 + size_t(i)] = char(base >> (56 - 8 * i));
  }
  const bool written = ::pwrite(fd, bytes.data(), at, 0) == ssize_t(at) &&
                       ::pwrite(fd, box.data(), box.size(), off_t(at)) == ssize_t(box.size()) &&
                       ::pwrite(fd, rest.data(), rest.size(), off_t(at + size)) == ssize_t(rest.size());
  ::close(fd);
  ASSERT_TRUE(written);
}

struct Damage {
  std::string name;
  std::string bytes;
  bool linked = false;
  bool lost = true;  // a fragment between whole ones is lost
};

// A page of zeros over a fragment header a third of the way into a 6 s
// recording, a flipped bit in that header's size (past the end of the file,
// or a few bytes off), sizes no box has (64-bit 8, one that steps back, one
// that overflows inside the header), and the same through the copy a linked
// leftover gets (and zeros over the first fragment): all but that fragment
// is recovered, every byte stays in the
// file, and FFmpeg reads all 6 s, the sound after the damage in its time. A bad box after the last fragment keeps
// nothing from being recovered.
TEST(RecordingDamage, RecoveryStepsPastDamageBetweenFragmentsAndKeepsEveryByte) {
  const fs::path made = testenv::MakeTempDir("made") / "made.mov";
  const std::string fragments = FinishedFragments(made, 6.0, KilledSettings(made));
  ASSERT_FALSE(fragments.empty());
  const uint64_t allPictures = VideoSamples(made);
  ASSERT_EQ(allPictures, 90u);
  const std::vector<TopBox> moofs = Fragments(fragments);
  ASSERT_GT(moofs.size(), 10u);
  const TopBox& hit = moofs[moofs.size() / 3];
  const size_t headerAt = TopBoxes(fragments)[0].size;

  std::string zeros = fragments;
  zeros.replace(hit.at, 4096, 4096, '\0');
  std::string first = fragments;
  first.replace(moofs[0].at, 4096, 4096, '\0');
  std::string flippedHigh = fragments, flippedLow = fragments;
  Put32(flippedHigh, hit.at, uint32_t(hit.size) ^ (1u << 27));
  Put32(flippedLow, hit.at, uint32_t(hit.size) ^ (1u << 3));
  const std::vector<Damage> cases = {
      {"zeros", zeros},
      {"flipped high", flippedHigh},
      {"flipped low", flippedLow},
      {"wide 8", WithWideSize(fragments, hit.at, 8)},
      {"wide backward", WithWideSize(fragments, hit.at, ~uint64_t(0) - 15)},
      {"overflowing inside", WithWideSize(fragments, fragments.find("traf", hit.at) - 4, uint64_t(INT64_MAX) - 7)},
      {"zeros linked", zeros, true},
      {"zeros over the first", first},
      {"bad box at the end", fragments + std::string("\0\0\0\1free\0\0\0\0\0\0\0\x08", 16), false, false},
  };
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = testenv::MakeTempDir("damaged");
    const fs::path movie = folder / "damaged.mov";
    const fs::path temporary = RecordingTemporaryPath(movie.string());
    const fs::path elsewhere = testenv::MakeTempDir("elsewhere") / "kept.mov";
    testenv::WriteFile(c.linked ? elsewhere : temporary, c.bytes);
    if (c.linked) {
      ASSERT_EQ(::link(elsewhere.c_str(), temporary.c_str()), 0);
    }

    const std::vector<RecoveredRecording> found = RecoverRecordings(folder.string());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].why, "");
    ASSERT_EQ(found[0].movie, movie.string());
    EXPECT_NEAR(double(found[0].durationMs), 6000, 100);
    const uint64_t pictures = VideoSamples(movie);
    if (c.lost) {
      // One fragment's half second.
      EXPECT_GE(found[0].unreadMs, 300);
      EXPECT_LE(found[0].unreadMs, 700);
      EXPECT_GE(pictures, allPictures - 11);
      EXPECT_LT(pictures, allPictures);
    } else {
      EXPECT_EQ(found[0].unreadMs, 0);
      EXPECT_EQ(pictures, allPictures);
    }
    EXPECT_NEAR(FormatSeconds(movie), 6.0, 0.1);
    // The sound after the damage keeps its time with the pictures.
    EXPECT_NEAR(SoundEnds(movie), 6.0, 0.1);
    int64_t ownMs = -1;
    const int fd = ::open(movie.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_TRUE(fd >= 0 && IsWholePlainMovie(fd, &ownMs));
    if (fd >= 0) ::close(fd);
    // Every byte of the leftover is there but the media data header.
    const std::string kept = Bytes(movie);
    ASSERT_GT(kept.size(), c.bytes.size());
    EXPECT_TRUE(kept.compare(0, headerAt, c.bytes, 0, headerAt) == 0);
    EXPECT_TRUE(kept.compare(headerAt + 16, c.bytes.size() - headerAt - 16, c.bytes, headerAt + 16) == 0);
    if (c.linked) {
      EXPECT_TRUE(Bytes(elsewhere) == c.bytes);
    }
  }
}

namespace rd = recordingdamage;

// A good leftover of 10 s in 20 fragments, made once.
const rd::Leftover& Good() {
  static const rd::Leftover good = [] {
    const fs::path made = testenv::MakeTempDir("good") / "good.mov";
    return rd::Read(FinishedFragments(made, 10.0, KilledSettings(made)));
  }();
  return good;
}

// The index the recovery builds of the leftover open as `fd` (when it
// takes the leftover for the writer's), without writing it: the bytes it
// keeps (all of them), its length and what it says was lost.
rd::Recovered IndexOf(int fd) {
  rd::Recovered r;
  struct stat st {};
  int64_t fragments = 0;
  media::PlainIndex index;
  std::string error;
  media::RecordingWalk walk(fd, ::fstat(fd, &st) == 0 ? st.st_size : 0);
  media::RecordingWalk::Item item;
  while (walk.Next(&item)) ++fragments;
  r.made = walk.Ours() && fragments > 0 && media::BuildPlainIndex(fd, st.st_size, &index, &error);
  r.movieBox.assign(index.movieBox.begin(), index.movieBox.end());
  r.keptBytes = st.st_size;
  r.durationMs = index.durationMs;
  r.unreadMs = index.unreadMs;
  r.disagrees = index.disagrees;
  return r;
}

// The pictures' start time box of fragment `j` made 4 bytes short for its
// version (1), the boxes around it and its runs' offsets set to match.
rd::Damage ShortStartTime(const rd::Leftover& good, size_t j) {
  const rd::Fragment& f = good.fragments[j];
  std::string h = good.bytes.substr(f.at, f.dataAt - f.at);
  const size_t time = f.starts[0] - f.at;
  h.erase(time + 16, 4);
  rd::PutBe(h, time, 16, 4);
  rd::PutBe(h, 0, h.size(), 4);
  const size_t traf = f.headers[0] - f.at - 8;
  rd::PutBe(h, traf, rd::Be(h, traf, 4) - 4, 4);
  // Their data is 4 bytes nearer the header's start.
  for (const size_t run : f.tables) {
    const size_t offset = run - f.at - (run > f.starts[0] ? 4 : 0) + 16;
    rd::PutBe(h, offset, rd::Be(h, offset, 4) - 4, 4);
  }
  return rd::Replace("a start time box too short for its version", f.at, f.dataAt - f.at, h);
}

// Zeros over fragment `j`'s header, and a high bit of each of the next
// fragment's start times flipped: damage of two kinds at once.
rd::Damage ZerosAndStartTimes(const rd::Leftover& good, size_t j) {
  const rd::Fragment& f = good.fragments[j];
  const std::vector<size_t>& times = good.fragments[j + 1].starts;
  std::string with = good.bytes.substr(f.at, times.back() + 20 - f.at);
  std::fill_n(with.begin(), 4096, '\0');
  for (const size_t time : times) with[time + 12 + 5 - f.at] = char(with[time + 12 + 5 - f.at] ^ 0x10);
  return rd::Replace("zeros over a header and the next start times' high bits", f.at, with.size(), with);
}

// `damage` made to `good` as a leftover in a folder of its own, recovered
// as at a start and held to what the oracle asks: at most the fragments it
// touched lost (`lost` of them, unless -1), each kept one at its start
// time, the seconds lost said (to within half of them), every byte kept,
// and FFmpeg reading the movie as long as it says. What the recovery gave.
RecoveredRecording RecoverDamaged(const rd::Leftover& good, const rd::Damage& damage, int lost) {
  const std::string bytes = rd::Apply(good.bytes, damage);
  const fs::path folder = testenv::MakeTempDir("damaged");
  const fs::path movie = folder / "damaged.mov";
  testenv::WriteFile(RecordingTemporaryPath(movie.string()), bytes);
  const std::vector<RecoveredRecording> found = RecoverRecordings(folder.string());
  EXPECT_EQ(found.size(), 1u);
  if (found.size() != 1) return {};
  EXPECT_EQ(found[0].why, "");
  EXPECT_EQ(found[0].movie, movie.string());
  if (found[0].movie != movie.string()) return found[0];
  rd::Recovered r = rd::WhatTheMovieHolds(Bytes(movie), bytes, good.headerAt, good.bytes.substr(0, good.headerAt));
  r.durationMs = found[0].durationMs;
  r.unreadMs = found[0].unreadMs;
  r.disagrees = found[0].disagrees;
  EXPECT_EQ(rd::Check(good, damage, r), "");
  const std::vector<bool> in = rd::Indexed(good, damage, r.movieBox);
  double lostSeconds = 0;
  // The last fragment cut short reads as what a killed writer leaves,
  // which is not said.
  for (size_t i = 0; i + 1 < in.size(); ++i) lostSeconds += in[i] ? 0 : good.fragments[i].seconds;
  if (lost >= 0) {
    EXPECT_EQ(std::count(in.begin(), in.end(), false), lost);
  }
  // What was lost is said, to within half of it.
  EXPECT_NEAR(double(r.unreadMs) / 1000, lostSeconds, lostSeconds / 2 + 0.02 + (in.back() ? 0 : good.longest));
  EXPECT_NEAR(FormatSeconds(movie), double(r.durationMs) / 1000, 0.1);
  return found[0];
}

// Where things are in the good leftover's middle fragment, for the tables
// of damage below.
struct Places {
  explicit Places(const rd::Leftover& good) : b(good.bytes), f(good.fragments[j]), next(good.fragments[j + 1]),
        first(good.fragments.front()), last(good.fragments.back()) {
    run = f.tables[0];  // the pictures' run
    const uint32_t runFlags = uint32_t(rd::Be(b, run + 8, 4)) & 0xFFFFFF;
    count = run + 12;
    offset = run + 16;
    firstSize = offset + 4 + ((runFlags & 0x4) ? 4 : 0) + ((runFlags & 0x100) ? 4 : 0);
    time = f.starts[0] + 12;  // a 64-bit start time
    body = f.dataAt + 8;
  }
  static constexpr size_t j = 9;
  const std::string& b;
  const rd::Fragment& f;
  const rd::Fragment& next;
  const rd::Fragment& first;
  const rd::Fragment& last;
  size_t run = 0, count = 0, offset = 0, firstSize = 0, time = 0, body = 0;
};

// The good leftover is as the tables below count on.
void ExpectPlaces(const rd::Leftover& good) {
  ASSERT_EQ(good.fragments.size(), 20u);
  const Places p(good);
  ASSERT_EQ(p.first.lengths.size(), 2u);
  ASSERT_NE(p.first.lengths[1], 0u);
  ASSERT_NE(p.last.pictureDurationAt, 0u);
  ASSERT_EQ(p.f.tables.size(), 2u);
  ASSERT_EQ(p.f.starts.size(), 2u);
  ASSERT_NE(p.f.pictureDurationAt, 0u);
  const uint32_t runFlags = uint32_t(rd::Be(p.b, p.run + 8, 4)) & 0xFFFFFF;
  ASSERT_EQ(runFlags & 0x201, 0x201u);  // a data offset, each sample's size
  ASSERT_EQ(rd::Be(p.b, p.f.starts[0], 4), 20u);
}

// One damage at a time to a 10 s leftover of 20 fragments: a run table's
// numbers (a sample count one more, a bit of a count, a size, a data
// offset), data boxes enlarged (past the end, to a later fragment's end),
// start times changed (a high bit, a tick, the sound's), a default length
// changed, a start time box too short for its version, the last fragment's
// sample count and default length changed, the first fragment's sound
// packets said half as long, zeros over a header beside changed start
// times. Each costs at most the fragments it touched; the movie is as long
// as what it kept and what it says was lost; the seconds said are those
// lost; every byte stays; and FFmpeg plays it as long as it says.
TEST(RecordingDamage, OneDamageCostsAtMostTheFragmentsItTouchedAndTheirSecondsAreSaid) {
  const rd::Leftover& good = Good();
  ExpectPlaces(good);
  const Places p(good);
  const std::string& b = p.b;
  const rd::Fragment& f = p.f;
  const std::vector<std::pair<rd::Damage, int>> rows = {
      {rd::Number("a run's sample count one more", p.count, 4, rd::Be(b, p.count, 4) + 1), 1},
      {rd::FlipBit("a bit of a sample count", b, p.count + 3, 2), 1},
      {rd::FlipBit("a bit of a sample size", b, p.firstSize + 3, 5), 1},
      {rd::FlipBit("a bit of a data offset", b, p.offset + 3, 3), 1},
      {rd::Number("the first data box past the end", p.first.dataAt, 4, 4 * b.size()), 0},
      {rd::Number("a data box to a later fragment's end", good.fragments[5].dataAt, 4,
                  good.fragments[15].end - good.fragments[5].dataAt),
       0},
      {rd::FlipBit("a start time's high bit", b, p.time + 5, 4), 0},
      {rd::Number("a start time a tick later", p.time, 8, rd::Be(b, p.time, 8) + 1), 0},
      {rd::FlipBit("the sound's start time's high bit", b, f.starts[1] + 12 + 4, 1), 0},
      {rd::Number("the pictures' default length", f.pictureDurationAt, 4, rd::Be(b, f.pictureDurationAt, 4) | 0x1000),
       0},
      {rd::Number("the last fragment's sample count one more", p.last.tables[0] + 12, 4,
                  rd::Be(b, p.last.tables[0] + 12, 4) + 1),
       1},
      {ShortStartTime(good, Places::j), 1},
      {rd::Number("the last fragment's pictures' default length", p.last.pictureDurationAt, 4,
                  rd::Be(b, p.last.pictureDurationAt, 4) | 0x1000),
       0},
      {rd::Number("the first fragment's sound packets said half as long", p.first.lengths[1], 4,
                  rd::Be(b, p.first.lengths[1], 4) / 2),
       1},
      {ZerosAndStartTimes(good, Places::j), 1},
  };
  for (const auto& [damage, lost] : rows) {
    SCOPED_TRACE(damage.name);
    RecoverDamaged(good, damage, lost);
  }
}

// Zeros (over a header, across two fragments, inside data), bytes inserted
// (in a header, in data, between fragments), sizes enlarged (a header's,
// one reaching a later data box exactly, a track fragment's), a header
// that reads as a box of an unknown type (in the middle and at the end),
// the next whole fragment's type across the end of the scan's reads: each
// costs at most the fragments it touched, its seconds said.
TEST(RecordingDamage, ZerosInsertedBytesAndSizesCostAtMostTheFragmentsTheyTouch) {
  const rd::Leftover& good = Good();
  ExpectPlaces(good);
  const Places p(good);
  const std::string& b = p.b;
  const rd::Fragment& f = p.f;
  // Fragment j replaced by bytes that are nothing, a few more of them, as
  // many as put the next fragment's type `before` bytes before the end of
  // a read of the scan.
  const auto across = [&](int64_t before) {
    const int64_t block = media::boxes::FileBlocks::kBlockBytes;
    const int64_t tag = (int64_t(p.next.at) + 1000 + block) / block * block - before;
    return rd::Replace("the next fragment's type " + std::to_string(before) + " bytes before a read's end", f.at,
                       p.next.at - f.at, std::string(size_t(tag - 4 - int64_t(f.at)), 'U'));
  };
  std::vector<std::pair<rd::Damage, int>> rows = {
      {rd::Zeros("zeros over a header", f.at, 4096), 1},
      {rd::Zeros("zeros across two fragments", p.body + 100, p.next.at + 100 - p.body - 100), 1},
      {rd::Zeros("zeros inside data", p.body + 50, 1000), 0},
      {rd::Insert("bytes in a header", f.at + 40, std::string(13, 'x')), 1},
      {rd::Insert("bytes in data", p.body + 100, std::string(1000, 'U')), 0},
      {rd::Insert("bytes between fragments", f.at, std::string(777, 'U')), 0},
      {rd::Number("a header's size larger", f.at, 4, rd::Be(b, f.at, 4) + 8), 1},
      {rd::Number("a header to a later data box", f.at, 4, good.fragments[Places::j + 3].dataAt - f.at), 1},
      {rd::Number("a track fragment's size larger", f.headers[0] - 8, 4, rd::Be(b, f.headers[0] - 8, 4) + 4), 1},
      {rd::Replace("a header that reads as an unknown box", f.at + 4, 4, "moog"), 1},
      {rd::Replace("the last header reads as an unknown box", p.last.at + 4, 4, "moog"), 1},
  };
  for (const int64_t before : {0, 1, 2, 3, 4}) rows.emplace_back(across(before), 1);
  for (const auto& [damage, lost] : rows) {
    SCOPED_TRACE(damage.name);
    RecoverDamaged(good, damage, lost);
  }
}

// Bytes removed: one, a page, a fragment's worth, from a fragment's data
// (the first, a middle one, the last); from inside a header; across the end
// of one fragment and the start of the next. What follows
// a fragment then disagrees with its sizes: the next header is found
// inside its data, and only the fragments the removal touched are lost.
TEST(RecordingDamage, BytesRemovedCostAtMostTheFragmentsTheyTouch) {
  const rd::Leftover& good = Good();
  ExpectPlaces(good);
  const Places p(good);
  const rd::Fragment& f = p.f;
  const size_t worth = p.next.at - f.at;
  const std::vector<std::pair<rd::Damage, int>> rows = {
      {rd::Remove("a byte of data", p.body + 100, 1), 1},
      {rd::Remove("a page of data", p.body + 100, 4096), 1},
      {rd::Remove("a fragment's worth of data", p.body + 10, worth - 400), 1},
      {rd::Remove("a byte of the first fragment's data", p.first.dataAt + 200, 1), 1},
      {rd::Remove("a page of the last fragment's data", p.last.dataAt + 200, 4096), 1},
      {rd::Remove("8 bytes inside a header", f.at + 60, 8), 1},
      // The first ends in what is left of the next's header: nothing there
      // proves it short.
      {rd::Remove("the end of one and the start of the next", p.next.at - 100, 200), 1},
  };
  for (const auto& [damage, lost] : rows) {
    SCOPED_TRACE(damage.name);
    RecoverDamaged(good, damage, lost);
  }
}

// Sizes that lie together, as one damage: a fragment header's size and its
// first track fragment's both past the end of the file (at the first, a
// middle and the last fragment), a header's size and its data box's both
// larger, every size of a header past the end. Each costs that fragment:
// no fragment after it is taken for a killed writer's last, and not a byte
// goes.
TEST(RecordingDamage, SeveralSizesLyingTogetherCostOnlyTheirFragment) {
  const rd::Leftover& good = Good();
  ExpectPlaces(good);
  const std::string& b = good.bytes;
  const auto pastTheEnd = [&](const std::string& where, size_t i) {
    const rd::Fragment& f = good.fragments[i];
    rd::Damage d = rd::Both(rd::Number("", f.at, 4, b.size() - f.at + 64),
                            rd::Number("", f.headers[0] - 8, 4, b.size() - f.headers[0] + 72));
    d.name = "a header's size and its first track fragment's past the end, at " + where;
    return d;
  };
  const rd::Fragment& f = good.fragments[Places::j];
  const auto everySize = [&] {
    rd::Damage d = rd::Number("every size of a header past the end", f.at, 4, b.size());
    for (const size_t at : {f.headers[0] - 8, f.headers[1] - 8, f.tables[0], f.tables[1], f.dataAt})
      d.also.push_back({at, 4, std::string("\x7f\xff\xff\xf0", 4)});
    return d;
  };
  const std::vector<std::pair<rd::Damage, int>> rows = {
      {pastTheEnd("the first", 0), 1},
      {pastTheEnd("a middle", Places::j), 1},
      {pastTheEnd("the last", good.fragments.size() - 1), 1},
      {rd::Both(rd::Number("a header's size", f.at, 4, rd::Be(b, f.at, 4) + 100),
                rd::Number("its data box's", f.dataAt, 4, rd::Be(b, f.dataAt, 4) + 100)),
       1},
      {everySize(), 1},
  };
  for (const auto& [damage, lost] : rows) {
    SCOPED_TRACE(damage.name);
    RecoverDamaged(good, damage, lost);
  }
}

// The picture track's media header box (its time scale after its times)
// in a leftover's movie box.
size_t PictureMediaHeader(const std::string& b) {
  const std::vector<rd::Box> top = rd::Boxes(b, 0, b.size());
  const std::optional<rd::Box> moov = rd::Find(top, "moov");
  if (!moov) return 0;
  for (const rd::Box& trak : rd::Boxes(b, moov->body, moov->end)) {
    const std::optional<rd::Box> mdia = trak.type == "trak" ? rd::Find(rd::Boxes(b, trak.body, trak.end), "mdia")
                                                            : std::nullopt;
    if (!mdia) continue;
    const std::vector<rd::Box> in = rd::Boxes(b, mdia->body, mdia->end);
    const std::optional<rd::Box> hdlr = rd::Find(in, "hdlr"), mdhd = rd::Find(in, "mdhd");
    if (hdlr && mdhd && b.substr(hdlr->body + 8, 4) == "vide") return mdhd->at;
  }
  return 0;
}

// A flipped bit in the head before the fragments (the file type box, its
// brand, the reserved bytes, the movie box's size and type, a track
// header's version and number, a media header's version, the sample
// descriptions' count, the fragment declaration, a track's flags): the
// fragments prove what the head says, and every one of them is kept; the
// movie reads as the writer's, its file type the writer's again, each track
// shown.
TEST(RecordingDamage, AFlippedBitInTheHeadIsJudgedByTheFragments) {
  const rd::Leftover& good = Good();
  ExpectPlaces(good);
  const std::string& b = good.bytes;
  const size_t moov = b.find("moov") - 4, tkhd = b.find("tkhd") - 4, mdhd = PictureMediaHeader(b);
  const size_t stsd = b.find("stsd") - 4, mvex = b.find("mvex") - 4;
  ASSERT_EQ(moov, 36u);
  ASSERT_NE(mdhd, 0u);
  // Each as the recovery's index has it; those marked also made a movie
  // and read back by FFmpeg.
  const std::vector<std::pair<rd::Damage, bool>> rows = {
      {rd::FlipBit("the file type box's size", b, 3, 3), false},
      {rd::FlipBit("the file type", b, 5, 0), false},
      {rd::FlipBit("the brand", b, 9, 1), true},
      {rd::FlipBit("the reserved bytes' size", b, 23, 4), false},
      {rd::FlipBit("the reserved bytes' type", b, 24, 2), false},
      {rd::FlipBit("the movie box's size", b, moov + 2, 2), true},
      {rd::FlipBit("the movie box's type", b, moov + 5, 0), false},
      {rd::FlipBit("a track header's version", b, tkhd + 8, 1), false},
      {rd::FlipBit("a track header's number", b, tkhd + 8 + 4 + 8 + 3, 2), false},
      {rd::FlipBit("a track header's flags", b, tkhd + 11, 0), true},
      {rd::FlipBit("the pictures' media header's version", b, mdhd + 8, 0), false},
      {rd::FlipBit("the sample descriptions' count", b, stsd + 15, 0), false},
      {rd::FlipBit("the fragment declaration's type", b, mvex + 4, 3), false},
  };
  const fs::path path = testenv::MakeTempDir("head") / "leftover";
  for (const auto& [damage, played] : rows) {
    SCOPED_TRACE(damage.name);
    testenv::WriteFile(path, rd::Apply(b, damage));
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(rd::Check(good, damage, IndexOf(fd)), "");
    ::close(fd);
    if (!played) continue;
    const RecoveredRecording r = RecoverDamaged(good, damage, 0);
    if (r.movie.empty()) continue;
    // Its brand, and each track there and shown.
    EXPECT_EQ(mediatools::Run("ffprobe -v error -show_entries format_tags=major_brand:stream=codec_type:"
                              "stream_disposition=default -of csv=p=0 " + mediatools::Quote(r.movie)),
              "video,1\naudio,1\nqt  \n");
  }
}

// Every bit of every byte of the head and of the first fragment's header
// (with its data box's header) flipped, one at a time: the head's damage
// costs no fragment, the first fragment's at most that fragment; every
// byte stays and what was lost is said, as the index the recovery builds
// shows.
TEST(RecordingDamage, EveryBitOfTheHeadAndOfTheFirstFragmentsHeaderFlippedCostsAtMostThatFragment) {
  const rd::Leftover& good = Good();
  ASSERT_EQ(good.fragments.size(), 20u);
  const fs::path path = testenv::MakeTempDir("head") / "leftover";
  testenv::WriteFile(path, good.bytes);
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  int failed = 0;
  for (size_t at = 0; at < good.fragments[0].dataAt + 8 && failed < 10; ++at) {
    for (int bit = 0; bit < 8 && failed < 10; ++bit) {
      const rd::Damage d = rd::FlipBit("a bit", good.bytes, at, bit);
      ASSERT_EQ(::pwrite(fd, d.with.data(), 1, off_t(at)), 1);
      const std::string wrong = rd::Check(good, d, IndexOf(fd));
      ASSERT_EQ(::pwrite(fd, good.bytes.data() + at, 1, off_t(at)), 1);
      if (!wrong.empty()) ++failed;
      EXPECT_EQ(wrong, "") << "byte " << at << ", bit " << bit;
    }
  }
  ::close(fd);
}

// Damage to the head past what the head itself can mend, as failing
// sectors and lying sizes leave it: its first 512 bytes or 4 KB zeroed,
// 512 zeros across the movie box's end, 4 KB of zeros from byte 44, the
// picture track's number changed in its track header, bit 23, 24 or 31 of
// the movie box's size flipped (claiming past the end), the first
// fragment's header, track fragment and run all claiming 16 MB. The head
// is rebuilt from the copy the writer keeps after the first fragment:
// nothing is removed, the leftover is taken for the writer's, every
// fragment the damage did not touch is in the movie, and the seconds said
// are those lost.
TEST(RecordingDamage, AHeadDamagedZeroedOrContradictedIsRebuiltFromItsCopy) {
  const rd::Leftover& good = Good();
  ExpectPlaces(good);
  const std::string& b = good.bytes;
  const rd::Fragment& first = good.fragments[0];
  const size_t tkhd = b.find("tkhd") - 4;
  ASSERT_EQ(b.substr(b.find("hdlr") + 12, 4), "vide") << "the first track is not the pictures'";
  const size_t number = tkhd + 8 + 4 + 8;
  ASSERT_EQ(rd::Be(b, number, 4), 1u);
  rd::Damage claims = rd::Number("", first.at, 4, 16u << 20);
  claims.also.push_back({first.headers[0] - 8, 4, std::string("\x01\0\0\0", 4)});
  claims.also.push_back({first.tables[0], 4, std::string("\x01\0\0\0", 4)});
  claims.name = "the first fragment's header, track fragment and run claiming 16 MB";
  const std::vector<rd::Damage> rows = {
      rd::Zeros("the first 512 bytes zeroed", 0, 512),
      rd::Zeros("the first 4 KB zeroed", 0, 4096),
      rd::Zeros("512 zeros across the movie box's end", first.at - 256, 512),
      rd::Zeros("4 KB of zeros from byte 44", 44, 4096),
      rd::Number("the picture track's number changed", number, 4, 7),
      rd::FlipBit("bit 23 of the movie box's size", b, 37, 7),
      rd::FlipBit("bit 24 of the movie box's size", b, 36, 0),
      rd::FlipBit("bit 31 of the movie box's size", b, 36, 7),
      claims,
  };
  for (const rd::Damage& damage : rows) {
    SCOPED_TRACE(damage.name);
    const RecoveredRecording r = RecoverDamaged(good, damage, -1);
    EXPECT_FALSE(r.removed);
    EXPECT_FALSE(r.lasting);
  }
}

// The leftover of a recording of `seconds` of pictures alone, its
// fragments from `from` on three times as long (a third of the picture
// rate), their start times following.
std::string SlowedFrom(const rd::Leftover& good, size_t from) {
  std::string b = good.bytes;
  uint64_t later = 0;  // ticks the slowed fragments added before this one
  for (size_t i = 0; i < good.fragments.size(); ++i) {
    const rd::Fragment& f = good.fragments[i];
    const size_t time = f.starts[0] + 12;
    const int bytes = rd::Be(b, f.starts[0] + 8, 1) == 1 ? 8 : 4;
    rd::PutBe(b, time, rd::Be(b, time, bytes) + later, bytes);
    if (i < from) continue;
    if (f.pictureDurationAt) rd::PutBe(b, f.pictureDurationAt, 3 * rd::Be(b, f.pictureDurationAt, 4), 4);
    for (const size_t run : f.tables) {
      const uint32_t flags = uint32_t(rd::Be(b, run + 8, 4)) & 0xFFFFFF;
      if (!(flags & 0x100)) continue;
      const size_t records = run + 16 + ((flags & 0x1) ? 4 : 0) + ((flags & 0x4) ? 4 : 0);
      const size_t each = 4 * size_t(__builtin_popcount(flags & 0xF00));
      for (uint64_t s = 0, n = rd::Be(b, run + 12, 4); s < n; ++s)
        rd::PutBe(b, records + s * each, 3 * rd::Be(b, records + s * each, 4), 4);
    }
    later += uint64_t(std::llround(2 * f.seconds * 600));
  }
  return b;
}

// A recording whose picture rate falls to a third half way (a camera that
// slowed down): damage at the first slow fragment, across the change,
// further on, and bytes removed there cost only the fragments they touched;
// every fragment after them is where its own start time puts it (not where
// the recording's rate would), and the seconds said are the slow ones'.
TEST(RecordingDamage, AVaryingPictureRateKeepsEachFragmentAtItsOwnStartAfterDamage) {
  const fs::path made = testenv::MakeTempDir("slowed") / "slowed.mov";
  const rd::Leftover plain = rd::Read(FinishedFragments(made, 10.0, Settings(15, FourCC('m', 'p', '4', 'v'), false)));
  ASSERT_GE(plain.fragments.size(), 16u);
  ASSERT_NE(plain.fragments[10].pictureDurationAt, 0u);
  const rd::Leftover slowed = rd::Read(SlowedFrom(plain, 10));
  ASSERT_EQ(slowed.fragments.size(), plain.fragments.size());
  ASSERT_NEAR(slowed.fragments[12].seconds, 3 * plain.fragments[12].seconds, 0.01);
  const rd::Fragment& first = slowed.fragments[10];
  const std::vector<std::pair<rd::Damage, int>> rows = {
      {rd::Zeros("zeros over the first slow header", first.at, 2000), 1},
      // The one before ends in zeros: nothing proves it short.
      {rd::Zeros("zeros across the change", slowed.fragments[9].dataAt + 100, first.dataAt - slowed.fragments[9].dataAt),
       1},
      {rd::Zeros("zeros over two slow headers", slowed.fragments[12].at,
                 slowed.fragments[13].dataAt + 16 - slowed.fragments[12].at),
       2},
      {rd::Remove("a page removed from slow data", slowed.fragments[11].dataAt + 300, 4096), 1},
  };
  for (const auto& [damage, lost] : rows) {
    SCOPED_TRACE(damage.name);
    const RecoveredRecording r = RecoverDamaged(slowed, damage, lost);
    EXPECT_FALSE(r.disagrees);
  }
}

// A recovered movie says where a part does not agree with the rest: a
// picture time scale doubled (its pictures would last half as long as its
// sound); a fragment from another recording of another picture size
// spliced in is left out of its time, and that is said; neither for a good
// leftover, nor for damage it stepped over.
TEST(RecordingDamage, ATimeScaleThatDisagreesOrASplicedFragmentLeftOutIsSaid) {
  const rd::Leftover& good = Good();
  ExpectPlaces(good);
  const std::string& b = good.bytes;
  const size_t mdhd = PictureMediaHeader(b);
  ASSERT_NE(mdhd, 0u);
  const size_t scale = mdhd + 12 + (uint8_t(b[mdhd + 8]) == 1 ? 16 : 8);
  ASSERT_EQ(rd::Be(b, scale, 4), 600u);
  MovieWriterSettings other = KilledSettings(testenv::MakeTempDir("other") / "other.mov");
  other.size = {160, 120};
  const rd::Leftover spliced = rd::Read(FinishedFragments(other.path, 10.0, other));
  ASSERT_GE(spliced.fragments.size(), 10u);
  const rd::Fragment& theirs = spliced.fragments[3];
  const rd::Fragment& ours = good.fragments[Places::j];
  const struct {
    rd::Damage damage;
    bool disagrees;
    bool leftOut;
  } rows[] = {
      {rd::Replace("nothing", 0, 0, ""), false, false},
      {rd::Zeros("zeros over a header", ours.at, 4096), false, false},
      {rd::Number("the pictures' time scale doubled", scale, 4, 1200), true, false},
      {rd::Replace("a fragment of another recording", ours.at, ours.end - ours.at,
                   spliced.bytes.substr(theirs.at, theirs.end - theirs.at)),
       false, true},
  };
  for (const auto& [damage, disagrees, leftOut] : rows) {
    SCOPED_TRACE(damage.name);
    const std::string bytes = rd::Apply(b, damage);
    const fs::path folder = testenv::MakeTempDir("disagree");
    testenv::WriteFile(RecordingTemporaryPath((folder / "d.mov").string()), bytes);
    const std::vector<RecoveredRecording> found = RecoverRecordings(folder.string());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NE(found[0].movie, "") << found[0].why;
    EXPECT_EQ(found[0].disagrees, disagrees);
    EXPECT_EQ(found[0].leftOut, leftOut);
  }
}

// The sound after damage (bytes spoiled, or a fragment's removed, so that no
// bytes stand for its time) stays a table of whole chunks: its frames all last
// one tick, the time lost carried by silence the table points at, so that
// FFmpeg reads it in about as many packets as the movie undamaged (not a
// packet a frame), and it plays in time with the pictures.
TEST(RecordingDamage, SoundAfterDamageIsReadInWholeChunksAsUndamaged) {
  const rd::Leftover& good = Good();
  ExpectPlaces(good);
  const rd::Fragment& f = good.fragments[Places::j];
  std::vector<fs::path> movies;
  for (const rd::Damage& damage : {rd::Replace("nothing", 0, 0, ""), rd::Zeros("zeros over a header", f.at, 4096),
                                   rd::Zeros("zeros over two", f.at, good.fragments[Places::j + 2].at - f.at),
                                   rd::Remove("a fragment removed whole", f.at, good.fragments[Places::j + 1].at - f.at)}) {
    SCOPED_TRACE(damage.name);
    const fs::path folder = testenv::MakeTempDir("chunks");
    testenv::WriteFile(RecordingTemporaryPath((folder / "c.mov").string()), rd::Apply(good.bytes, damage));
    const std::vector<RecoveredRecording> found = RecoverRecordings(folder.string());
    ASSERT_EQ(found.size(), 1u);
    ASSERT_NE(found[0].movie, "") << found[0].why;
    movies.push_back(found[0].movie);
    const moviehead::Header h = moviehead::Read(found[0].movie);
    const moviehead::Track* sound = h.Find("soun");
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->sttsEntries, 1u);
    EXPECT_NEAR(SoundEnds(found[0].movie), 10.0, 0.1);
  }
  const auto packets = [](const fs::path& movie) {
    return mediatools::PacketValues(movie, "a", "size").size();
  };
  const size_t undamaged = packets(movies[0]);
  ASSERT_GT(undamaged, 10u);
  for (size_t i = 1; i < movies.size(); ++i) EXPECT_NEAR(double(packets(movies[i])), double(undamaged), undamaged / 10.0);
}

// A recording of ten minutes killed, a fragment in its middle damaged: its
// recovered movie opens in the player's own reader, its sound's table is
// whole chunks, and FFmpeg reads its sound in about as many packets as it
// reads the same recording's finished movie.
TEST(RecordingDamage, ATenMinuteMovieWithADamagedFragmentOpensAndReadsItsSoundAsUndamaged) {
  const fs::path made = testenv::MakeTempDir("long") / "long.mov";
  MovieWriterSettings s = KilledSettings(made);
  s.soundInput = {8000, 1, 16};  // the table's shape is the same; its data fewer bytes
  const rd::Leftover good = rd::Read(FinishedFragments(made, 600.0, s));
  ASSERT_GT(good.fragments.size(), 1000u);
  const rd::Fragment& f = good.fragments[good.fragments.size() / 2];
  const fs::path folder = testenv::MakeTempDir("recovered");
  testenv::WriteFile(RecordingTemporaryPath((folder / "long.mov").string()),
                     rd::Apply(good.bytes, rd::Zeros("zeros over a header", f.at, 4096)));
  const std::vector<RecoveredRecording> found = RecoverRecordings(folder.string());
  ASSERT_EQ(found.size(), 1u);
  ASSERT_NE(found[0].movie, "") << found[0].why;
  EXPECT_GT(found[0].unreadMs, 0);
  const moviehead::Header head = moviehead::Read(found[0].movie);
  const moviehead::Track* sound = head.Find("soun");
  ASSERT_TRUE(sound);
  ASSERT_EQ(sound->sttsEntries, 1u) << "the sound's table is not whole chunks";
  media::Movie movie;
  ASSERT_EQ(movie.Open(found[0].movie), 0) << movie.OpenError();
  EXPECT_TRUE(movie.HasSound());
  EXPECT_NEAR(double(movie.Duration()) / 600, 600, 1);
  const auto packets = [](const fs::path& path) {
    return Seconds(mediatools::RunLine("ffprobe -v error -select_streams a -count_packets -show_entries "
                                       "stream=nb_read_packets -of csv=p=0 " + mediatools::Quote(path)));
  };
  const double undamaged = packets(made);
  ASSERT_GT(undamaged, 100);
  EXPECT_NEAR(packets(found[0].movie), undamaged, undamaged / 20);
}

// Every bit of a fragment's header and of its data box's header flipped,
// one at a time: each costs at most that fragment, keeps every byte and
// says what it lost.
TEST(RecordingDamage, EveryBitOfAFragmentsHeadersFlippedCostsAtMostThatFragment) {
  const rd::Leftover& good = Good();
  ASSERT_EQ(good.fragments.size(), 20u);
  const rd::Fragment& f = good.fragments[9];
  const fs::path path = testenv::MakeTempDir("flips") / "leftover";
  testenv::WriteFile(path, good.bytes);
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  int failed = 0;
  for (size_t at = f.at; at < f.dataAt + 8; ++at) {
    for (int bit = 0; bit < 8 && failed < 10; ++bit) {
      const rd::Damage d = rd::FlipBit("a bit", good.bytes, at, bit);
      ASSERT_EQ(::pwrite(fd, d.with.data(), 1, off_t(at)), 1);
      const std::string wrong = rd::Check(good, d, IndexOf(fd));
      ASSERT_EQ(::pwrite(fd, good.bytes.data() + at, 1, off_t(at)), 1);
      if (!wrong.empty()) ++failed;
      EXPECT_EQ(wrong, "") << "byte " << at - f.at << " of the header, bit " << bit;
    }
  }
  ::close(fd);
}

// The file type, reserved box and movie box of a leftover of `tracks`
// picture tracks, whose samples are a byte each unless a fragment says.
media::boxes::Writer DeclaringHead(uint32_t tracks) {
  media::boxes::Writer w;
  size_t b = w.Begin(Tag("ftyp"));
  w.U32(Tag("qt  "));
  w.U32(0x200);
  w.U32(Tag("qt  "));
  w.End(b);
  b = w.Begin(Tag("free"));
  w.U64(0);
  w.End(b);
  auto header = [&](uint32_t type, uint32_t first, uint32_t second) {
    const size_t box = w.Begin(type);
    w.FullBox(0, 0);
    w.U32(0);  // made
    w.U32(0);  // changed
    w.U32(first);
    if (type == Tag("tkhd")) w.U32(0);
    w.U32(second);
    for (int i = 0; i < 20; ++i) w.U32(0);
    w.End(box);
  };
  const size_t moov = w.Begin(Tag("moov"));
  header(Tag("mvhd"), 600, 0);
  for (uint32_t id = 1; id <= tracks; ++id) {
    const size_t trak = w.Begin(Tag("trak"));
    header(Tag("tkhd"), id, 0);
    const size_t mdia = w.Begin(Tag("mdia"));
    header(Tag("mdhd"), 600, 0);
    b = w.Begin(Tag("hdlr"));
    w.FullBox(0, 0);
    w.U32(0);
    w.U32(Tag("vide"));
    w.End(b);
    const size_t minf = w.Begin(Tag("minf"));
    b = w.Begin(Tag("vmhd"));
    w.FullBox(0, 1);
    w.U64(0);
    w.End(b);
    const size_t stbl = w.Begin(Tag("stbl"));
    b = w.Begin(Tag("stsd"));
    w.FullBox(0, 0);
    w.U32(1);
    const size_t entry = w.Begin(Tag("raw "));
    w.U64(1);
    w.End(entry);
    w.End(b);
    w.End(stbl);
    w.End(minf);
    w.End(mdia);
    w.End(trak);
  }
  const size_t mvex = w.Begin(Tag("mvex"));
  for (uint32_t id = 1; id <= tracks; ++id) {
    b = w.Begin(Tag("trex"));
    w.FullBox(0, 0);
    for (const uint32_t v : {id, 1u, 20u, 1u, 0u}) w.U32(v);  // description, duration, size, flags
    w.End(b);
  }
  w.End(mvex);
  w.End(moov);
  return w;
}

// A leftover made of boxes: `tracks` tracks whose one fragment gives each
// `runs` runs of `samples` one-byte samples, every run over the same bytes
// of data (`shared`) or each track over bytes of its own; each run `step`
// bytes after the one before.
std::string ClaimingLeftover(uint32_t tracks, uint32_t runs, uint32_t samples, bool shared, uint32_t step = 0) {
  media::boxes::Writer w = DeclaringHead(tracks);
  size_t b = 0;
  const size_t moof = w.Begin(Tag("moof"));
  b = w.Begin(Tag("mfhd"));
  w.FullBox(0, 0);
  w.U32(1);
  w.End(b);
  std::vector<std::pair<size_t, uint32_t>> offsets;  // where each run's data offset goes, and past the data's start
  for (uint32_t id = 1; id <= tracks; ++id) {
    const size_t traf = w.Begin(Tag("traf"));
    b = w.Begin(Tag("tfhd"));
    w.FullBox(0, 0x020000);  // data from the fragment header's start
    w.U32(id);
    w.End(b);
    b = w.Begin(Tag("tfdt"));
    w.FullBox(0, 0);
    w.U32(0);
    w.End(b);
    for (uint32_t r = 0; r < runs; ++r) {
      b = w.Begin(Tag("trun"));
      w.FullBox(0, 0x001);
      w.U32(samples);
      offsets.emplace_back(w.Out().size(), (shared ? 0 : (id - 1) * samples) + r * step);
      w.U32(0);
      w.End(b);
    }
    w.End(traf);
  }
  w.End(moof);
  const size_t moofSize = w.Out().size() - moof;
  std::string bytes(w.Out().begin(), w.Out().end());
  for (const auto& [at, past] : offsets) Put32(bytes, at, uint32_t(moofSize + 8 + past));
  const size_t data = size_t(samples) * (shared ? 1 : tracks) + size_t(runs) * step;
  std::string mdat(8, '\0');
  Put32(mdat, 0, uint32_t(8 + data));
  Put32(mdat, 4, Tag("mdat"));
  return bytes + mdat + std::string(data, '\x5a');
}

// Fragments whose runs claim the same bytes over and over: one run that
// claims 64 million samples in a 3 s recording costs that fragment only;
// 16 tracks and 300 tracks of runs over the same 8 KB, and 256 runs of 4096
// samples each starting a byte after the one before, are the leftover's
// only fragment, which is left as it was with a reason. All within a few
// megabytes; the program goes on.
TEST(RecordingDamage, RunsThatClaimTheSameBytesCostTheirFragmentWithinAFewMegabytes) {
  const fs::path made = testenv::MakeTempDir("made") / "made.mov";
  const std::string fragments = FinishedFragments(made, 3.0, KilledSettings(made));
  ASSERT_FALSE(fragments.empty());
  const std::vector<TopBox> moofs = Fragments(fragments);
  ASSERT_GT(moofs.size(), 3u);
  std::string inflated = fragments;
  Put32(inflated, fragments.find("trun", moofs[1].at) + 8, 64u << 20);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"inflated", inflated},
      {"sixteen", ClaimingLeftover(16, 512, 8192, true)},
      {"three hundred", ClaimingLeftover(300, 32, 8192, true)},
      {"a byte apart", ClaimingLeftover(1, 256, 4096, true, 1)},
  };
  const fs::path folder = testenv::MakeTempDir("claims");
  for (const auto& [name, bytes] : cases)
    testenv::WriteFile(RecordingTemporaryPath((folder / (name + ".mov")).string()), bytes);

  // In a child: its peak memory is the recovery's.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const long before = PeakKilobytes();
    const std::vector<RecoveredRecording> found = RecoverRecordings(folder.string());
    bool left = found.size() == cases.size();
    for (const RecoveredRecording& r : found) {
      const bool recovered = r.temporary == RecordingTemporaryPath((folder / "inflated.mov").string());
      left = left && (recovered ? !r.movie.empty() && r.unreadMs > 300 : r.movie.empty() && !r.removed && !r.why.empty());
    }
    // AddressSanitizer keeps freed blocks aside, up to 256 MB, before it
    // reuses them: there the peak holds them too.
#if defined(__SANITIZE_ADDRESS__)
    const long most = (16 + 256) * 1024;
#else
    const long most = 16 * 1024;
#endif
    ::_exit(!left ? 2 : PeakKilobytes() - before > most ? 3 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: not the inflated one recovered and the others left with a reason, "
                                       "3: more than 16 MB";
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    if (name == "inflated") {
      EXPECT_EQ(VideoSamples(folder / "inflated.mov"), 45u - 8u);
      continue;
    }
    EXPECT_TRUE(Bytes(RecordingTemporaryPath((folder / (name + ".mov")).string())) == bytes);
    EXPECT_FALSE(fs::exists(folder / (name + ".mov")));
  }
  for (const RecoveredRecording& r : RecoverRecordings(folder.string()))
    std::printf("%s: %s\n", r.temporary.c_str(), r.why.c_str());
}

// A leftover's head, then `bytes` of fake fragment headers of a `shape`:
// "nested", headers 24 bytes apart, each inside the one before, over one
// data box; "runs", headers whose run tables hold all the headers after
// them; "moof", a header's type over and over.
std::string FakeHeaders(const std::string& shape, size_t bytes) {
  media::boxes::Writer head = DeclaringHead(1);
  std::string b(head.Out().begin(), head.Out().end());
  const size_t start = b.size();
  if (shape == "moof") {
    for (size_t i = 0; i < bytes / 4; ++i) b += "moof";
    return b;
  }
  const size_t level = shape == "runs" ? 68 : 24;
  const size_t end = start + bytes / level * level;
  b.resize(end);
  for (size_t p = start; p < end; p += level) {
    const uint32_t fields[] = {uint32_t(end - p), Tag("moof"), 16u, Tag("mfhd"), 0u, uint32_t((p - start) / level + 1),
                               // a track fragment of samples of a byte, then a run of their lengths
                               uint32_t(end - p - 24), Tag("traf"), 20u, Tag("tfhd"), 0x10u, 1u, 1u,
                               uint32_t(end - p - 52), Tag("trun"), 0x100u, uint32_t((end - p - 68) / 4)};
    for (size_t i = 0; i < (shape == "runs" ? 17u : 6u); ++i) Put32(b, p + 4 * i, fields[i]);
  }
  // One data box under them all.
  std::string data(16, '\0');
  Put32(data, 0, 16);
  Put32(data, 4, Tag("mdat"));
  return b + data;
}

// The work of a walk grows with a leftover's size, not its square: 10 MB of
// fake fragment headers of each shape is walked reading each byte about
// twice and looking at a header at most every 4 bytes. It runs in a child
// whose processor time is bounded, so that a walk gone quadratic fails
// rather than holding up the tests.
TEST(RecordingDamage, AWalkReadsEachByteOfALeftoverAboutOnceWhateverItHolds) {
  for (const std::string shape : {"nested", "runs", "moof"}) {
    SCOPED_TRACE(shape);
    const std::string bytes = FakeHeaders(shape, 10 << 20);
    const fs::path path = testenv::MakeTempDir("fakes") / "leftover";
    testenv::WriteFile(path, bytes);
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const rlimit cpu{60, 60};
      ::setrlimit(RLIMIT_CPU, &cpu);
      const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      media::RecordingWalk walk(fd, int64_t(bytes.size()));
      media::RecordingWalk::Item item;
      int64_t work[3] = {0, 0, 0};
      while (walk.Next(&item)) ++work[2];
      work[0] = walk.BytesRead();
      work[1] = walk.HeadersRead();
      ::_exit(::write(pipe[1], work, sizeof work) == ssize_t(sizeof work) ? 0 : 2);
    }
    ::close(pipe[1]);
    int64_t work[3] = {-1, -1, -1};
    const ssize_t got = ::read(pipe[0], work, sizeof work);
    ::close(pipe[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the walk did not end: " << status;
    ASSERT_EQ(got, ssize_t(sizeof work));
    // Once where the head's copy is looked for (the head proves nothing),
    // once by the walk.
    EXPECT_LE(work[0], int64_t(bytes.size()) * 21 / 10) << "bytes read, each about twice";
    EXPECT_LE(work[1], int64_t(bytes.size()) / 4) << "headers looked at";
    EXPECT_EQ(work[2], 0) << "fragments";
  }
  // A header read across the end of a block, then the scan going on before
  // it, over and over: the two blocks are read once.
  const fs::path path = testenv::MakeTempDir("blocks") / "leftover";
  testenv::WriteFile(path, std::string(1 << 20, 'U'));
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  media::boxes::FileBlocks blocks(fd, 1 << 20);
  const int64_t end = media::boxes::FileBlocks::kBlockBytes;
  std::vector<uint8_t> header;
  for (int i = 0; i < 100; ++i) {
    EXPECT_NE(blocks.Find(end - 100, "UUUU"), -1);
    header.clear();
    EXPECT_TRUE(blocks.Append(end - 8, 32, &header));
  }
  ::close(fd);
  EXPECT_EQ(blocks.BytesRead(), 2 * (end + media::boxes::FileBlocks::kOverlapBytes));
}

// The tracks of a movie together have at most 2^22 samples, each on a byte
// of its own: two tracks of 2^21 are indexed, one sample more is refused.
TEST(RecordingDamage, TheTracksOfAMovieTogetherHaveAtMostTheSampleBound) {
  const fs::path folder = testenv::MakeTempDir("bound");
  for (const uint32_t extra : {0u, 1u}) {
    SCOPED_TRACE(extra);
    const fs::path path = folder / ("leftover" + std::to_string(extra));
    testenv::WriteFile(path, ClaimingLeftover(2, 1, (1u << 21) + extra, false));
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    media::PlainIndex index;
    std::string error;
    const bool built = media::BuildPlainIndex(fd, int64_t(fs::file_size(path)), &index, &error);
    ::close(fd);
    EXPECT_EQ(built, extra == 0) << error;
    if (extra > 0) {
      EXPECT_EQ(error, "the tracks claim too many samples");
    }
  }
}

// A leftover whose fragments lie past 4 GB (a 5 GB hole before them): the
// plain movie's index points at every picture where it is.
TEST(RecordingDamage, AnIndexPastFourGigabytesPointsAtItsSamples) {
  const fs::path made = testenv::MakeTempDir("made") / "made.mov";
  const std::string fragments = FinishedFragments(made, 3.0, KilledSettings(made));
  ASSERT_FALSE(fragments.empty());
  const std::vector<TopBox> moofs = Fragments(fragments);
  ASSERT_GT(moofs.size(), 3u);
  const fs::path folder = testenv::MakeTempDir("far");
  const fs::path movie = folder / "far.mov";
  WriteWithHole(RecordingTemporaryPath(movie.string()), fragments, moofs[1].at, uint64_t(5) << 30);
  const std::vector<RecoveredRecording> found = RecoverRecordings(folder.string());
  ASSERT_EQ(found.size(), 1u);
  ASSERT_EQ(found[0].movie, movie.string()) << found[0].why;
  EXPECT_GT(fs::file_size(movie), uint64_t(5) << 30);
  const std::string pictures = Pictures(made);
  EXPECT_EQ(std::count(pictures.begin(), pictures.end(), '\n'), 45);
  EXPECT_EQ(Pictures(movie), pictures);
}

// A hole of 4 GB between two fragments, in no box (damage a copy left as
// a hole): the walk skips it, reading a few blocks rather than every one
// of its blocks, and every fragment on either side is kept.
TEST(RecordingDamage, AHoleBetweenFragmentsIsSkippedNotRead) {
  const fs::path made = testenv::MakeTempDir("made") / "made.mov";
  const std::string fragments = FinishedFragments(made, 3.0, KilledSettings(made));
  ASSERT_FALSE(fragments.empty());
  const std::vector<TopBox> moofs = Fragments(fragments);
  ASSERT_GT(moofs.size(), 3u);
  const fs::path folder = testenv::MakeTempDir("hole");
  const fs::path movie = folder / "hole.mov";
  const fs::path leftover = RecordingTemporaryPath(movie.string());
  WriteWithHole(leftover, fragments, moofs[1].at, uint64_t(4) << 30, false);
  const int fd = ::open(leftover.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  media::RecordingWalk walk(fd, int64_t(fs::file_size(leftover)));
  media::RecordingWalk::Item item;
  size_t whole = 0;
  while (walk.Next(&item)) ++whole;
  ::close(fd);
  EXPECT_EQ(whole, moofs.size());
  EXPECT_LT(walk.BytesRead(), int64_t(fragments.size()) + (int64_t(4) << 20)) << "the hole was read";
  const std::vector<RecoveredRecording> found = RecoverRecordings(folder.string());
  ASSERT_EQ(found.size(), 1u);
  ASSERT_EQ(found[0].movie, movie.string()) << found[0].why;
  EXPECT_EQ(Pictures(movie), Pictures(made));
}

// A leftover linked elsewhere is copied before it is finished: its hole
// stays a hole, the copy takes no more of the disk than its data.
TEST(RecordingDamage, ALinkedLeftoversCopyKeepsItsHoles) {
  const fs::path made = testenv::MakeTempDir("made") / "made.mov";
  const std::string fragments = FinishedFragments(made, 2.0, KilledSettings(made));
  ASSERT_FALSE(fragments.empty());
  const std::vector<TopBox> moofs = Fragments(fragments);
  ASSERT_GT(moofs.size(), 2u);
  const fs::path folder = testenv::MakeTempDir("holes");
  const fs::path elsewhere = testenv::MakeTempDir("elsewhere") / "sparse.mov";
  WriteWithHole(elsewhere, fragments, moofs[1].at, uint64_t(1) << 30);
  const fs::path movie = folder / "sparse.mov";
  ASSERT_EQ(::link(elsewhere.c_str(), RecordingTemporaryPath(movie.string()).c_str()), 0);
  const int64_t data = DiskBytes(elsewhere);
  ASSERT_LT(data, 64 << 20);
  const std::vector<RecoveredRecording> found = RecoverRecordings(folder.string());
  ASSERT_EQ(found.size(), 1u);
  ASSERT_EQ(found[0].movie, movie.string()) << found[0].why;
  EXPECT_EQ(fs::hard_link_count(elsewhere), 1u);
  EXPECT_EQ(DiskBytes(elsewhere), data);
  EXPECT_LE(DiskBytes(movie), data + (1 << 20));
  EXPECT_EQ(Pictures(movie), Pictures(made));
}

// The finish writes the index and syncs it before the header makes the file
// a plain movie, and syncs the header before the movie takes its name.
TEST(RecordingDamage, TheFinishSyncsEachStepBeforeTheNextCountsOnIt) {
  const fs::path folder = testenv::MakeTempDir("order");
  MovieWriterSettings s = Settings(10, FourCC('m', 'j', 'p', 'a'), false);
  s.recording = true;
  s.path = (folder / "order.mov").string();
  std::vector<PlainMovieStep> steps;
  bool namedBeforePlain = false;
  MovieWriter writer;
  ASSERT_EQ(writer.Open(s), 0);
  WriteInTurn(writer, s, 1.0);
  SetPlainMovieStepHook([&](PlainMovieStep step) {
    steps.push_back(step);
    if (step == PlainMovieStep::kPlainInPlace) namedBeforePlain = fs::exists(s.path);
  });
  const int finished = writer.Finish();
  SetPlainMovieStepHook(nullptr);
  ASSERT_EQ(finished, 0) << writer.LastError();
  EXPECT_EQ(steps, (std::vector<PlainMovieStep>{PlainMovieStep::kCut, PlainMovieStep::kIndexing,
                                                PlainMovieStep::kSynced, PlainMovieStep::kIndexed,
                                                PlainMovieStep::kSynced, PlainMovieStep::kPlainInPlace}));
  EXPECT_FALSE(namedBeforePlain);
  EXPECT_TRUE(fs::exists(s.path));
}

// The leftover `good` with its blocks from the first 4 KB boundary inside
// the data of its fragment `cut` on those of an older recording, from the
// first 4 KB boundary inside its fragment `from`'s data (what some file
// systems leave after a power cut), that recording's start times `jump`
// seconds past the start of the fragment cut.
std::string WithAnOlderRecordingsBlocks(const rd::Leftover& good, size_t cut, const rd::Leftover& older, size_t from,
                                        double jump) {
  const size_t ours = (good.fragments[cut].dataAt + 4096) / 4096 * 4096;
  const size_t theirs = (older.fragments[from].dataAt + 4096) / 4096 * 4096;
  std::string tail = older.bytes.substr(theirs);
  const double shift = good.fragments[cut].start + jump - older.fragments[from + 1].start;
  for (size_t i = from + 1; i < older.fragments.size(); ++i) {
    const std::vector<size_t>& starts = older.fragments[i].starts;
    for (size_t t = 0; t < starts.size(); ++t) {
      // Pictures in 600ths of a second, sound in its rate's.
      const double scale = t == 0 ? 600 : 44100;
      const size_t at = starts[t] - theirs;
      const int bytes = rd::Be(tail, at + 8, 1) == 1 ? 8 : 4;
      rd::PutBe(tail, at + 12, rd::Be(tail, at + 12, bytes) + uint64_t(std::llround(shift * scale)), bytes);
    }
  }
  // The file keeps its length: the older blocks are where its own were.
  tail.resize(std::min(tail.size(), good.bytes.size() - ours));
  return good.bytes.substr(0, ours) + tail;
}

// The sound's packets as FFmpeg reads them, a second of its length.
double SoundPacketsASecond(const fs::path& movie) {
  const std::string line = mediatools::RunLine("ffprobe -v error -select_streams a -show_entries stream=duration "
                                               "-of csv=p=0 " + mediatools::Quote(movie));
  return double(mediatools::PacketValues(movie, "a", "size").size()) / Seconds(line);
}

// The blocks of an older recording at the end of a leftover, their times
// far ahead (three minutes) or 11 s ahead: left out of the movie's time.
// The movie is as long as its own fragments, the seconds said lost are the
// rest of the recording's, the sound is read in as many packets a second
// as the whole leftover's (within 1 %), and the suite's own reader opens
// it at its length.
TEST(RecordingDamage, AnOlderRecordingsBlocksAtTheEndAreLeftOutOfTheMoviesTime) {
  const rd::Leftover& good = Good();
  ExpectPlaces(good);
  const fs::path made = testenv::MakeTempDir("older") / "older.mov";
  const rd::Leftover older = rd::Read(FinishedFragments(made, 10.0, KilledSettings(made)));
  ASSERT_EQ(older.fragments.size(), 20u);
  constexpr size_t kCut = 14;
  const double own = good.fragments[kCut].start;
  const fs::path wholeFolder = testenv::MakeTempDir("whole");
  testenv::WriteFile(RecordingTemporaryPath((wholeFolder / "whole.mov").string()), good.bytes);
  const std::vector<RecoveredRecording> whole = RecoverRecordings(wholeFolder.string());
  ASSERT_EQ(whole.size(), 1u);
  ASSERT_NE(whole[0].movie, "") << whole[0].why;
  const double undamaged = SoundPacketsASecond(whole[0].movie);
  ASSERT_GT(undamaged, 10);
  for (const double jump : {180.0, 11.0}) {
    SCOPED_TRACE(jump);
    const fs::path folder = testenv::MakeTempDir("blocks");
    testenv::WriteFile(RecordingTemporaryPath((folder / "blocks.mov").string()),
                       WithAnOlderRecordingsBlocks(good, kCut, older, 12, jump));
    const std::vector<RecoveredRecording> found = RecoverRecordings(folder.string());
    ASSERT_EQ(found.size(), 1u);
    ASSERT_NE(found[0].movie, "") << found[0].why;
    EXPECT_TRUE(found[0].leftOut);
    const double length = double(found[0].durationMs) / 1000, lost = double(found[0].unreadMs) / 1000;
    EXPECT_NEAR(length, own, good.longest + 0.05);
    EXPECT_NEAR(length + lost, good.seconds, good.longest + 0.05) << "the seconds said are not those lost";
    EXPECT_NEAR(FormatSeconds(found[0].movie), length, 0.05);
    EXPECT_NEAR(SoundPacketsASecond(found[0].movie), undamaged, undamaged / 100);
    media::Movie movie;
    ASSERT_EQ(movie.Open(found[0].movie), 0) << movie.OpenError();
    EXPECT_TRUE(movie.HasSound());
    EXPECT_NEAR(double(movie.Duration()) / 600, length, 0.05);
  }
}

// A gap in 8-bit sound (unsigned, resting at its middle) is carried by its
// own silence, 0x80, not by zeros, which would click.
TEST(RecordingDamage, AGapInEightBitSoundIsFilledWithItsSilence) {
  const fs::path made = testenv::MakeTempDir("eight") / "eight.mov";
  MovieWriterSettings s = KilledSettings(made);
  s.soundInput = {8000, 1, 8};
  s.soundType = FourCC('N', 'O', 'N', 'E');  // kept 8 bits: unsigned
  const rd::Leftover good = rd::Read(FinishedFragments(made, 4.0, s));
  ASSERT_GE(good.fragments.size(), 6u);
  const std::string bytes = rd::Apply(good.bytes, rd::Zeros("zeros over a header", good.fragments[4].at, 200));
  const fs::path folder = testenv::MakeTempDir("silence");
  testenv::WriteFile(RecordingTemporaryPath((folder / "eight.mov").string()), bytes);
  const std::vector<RecoveredRecording> found = RecoverRecordings(folder.string());
  ASSERT_EQ(found.size(), 1u);
  ASSERT_NE(found[0].movie, "") << found[0].why;
  const std::string movie = Bytes(found[0].movie);
  // The silence follows the leftover's bytes, and the sound's chunks point at it.
  const std::vector<rd::Box> top = rd::Boxes(movie, 0, movie.size());
  const std::optional<rd::Box> moov = rd::Find(top, "moov");
  ASSERT_TRUE(moov);
  const std::vector<uint64_t> offsets = rd::ChunkOffsets(movie.substr(moov->at, moov->end - moov->at));
  ASSERT_TRUE(std::binary_search(offsets.begin(), offsets.end(), uint64_t(bytes.size()))) << "no chunk of silence";
  ASSERT_GT(moov->at, bytes.size());
  const std::string silence = movie.substr(bytes.size(), moov->at - bytes.size());
  EXPECT_EQ(silence.find_first_not_of('\x80'), std::string::npos)
      << silence.size() << " bytes of silence, " << std::count(silence.begin(), silence.end(), '\0') << " of them zeros";
}

// A hole at the very end of a leftover (a file lengthened and never
// written as the program was killed) is skipped: the movie holds every
// fragment, and no second of it is said lost for the hole.
TEST(RecordingDamage, AHoleAtTheFilesEndIsSkipped) {
  const rd::Leftover& good = Good();
  const fs::path folder = testenv::MakeTempDir("end");
  const fs::path leftover = RecordingTemporaryPath((folder / "end.mov").string());
  testenv::WriteFile(leftover, good.bytes);
  ASSERT_EQ(::truncate(leftover.c_str(), off_t(good.bytes.size()) + (off_t(256) << 20)), 0);
  const std::vector<RecoveredRecording> found = RecoverRecordings(folder.string());
  ASSERT_EQ(found.size(), 1u);
  ASSERT_NE(found[0].movie, "") << found[0].why;
  EXPECT_EQ(found[0].unreadMs, 0);
  EXPECT_NEAR(double(found[0].durationMs) / 1000, good.seconds, 0.1);
}

// A fragment header damaged in the last megabyte of a long leftover costs
// that fragment only: every whole fragment after it is in the movie.
TEST(RecordingDamage, AHeaderDamagedInTheLastMegabyteCostsOnlyItsFragment) {
  const fs::path made = testenv::MakeTempDir("large") / "large.mov";
  MovieWriterSettings s = KilledSettings(made);
  s.size = {640, 480};
  s.quality = 100;
  const rd::Leftover good = rd::Read(FinishedFragments(made, 8.0, s));
  ASSERT_GE(good.fragments.size(), 12u);
  ASSERT_GT(good.bytes.size(), size_t(2) << 20);
  for (const size_t back : {size_t(1), size_t(2), size_t(3)}) {
    const rd::Fragment& f = good.fragments[good.fragments.size() - 1 - back];
    if (good.bytes.size() - f.at > (size_t(1) << 20)) continue;
    SCOPED_TRACE(back);
    for (const rd::Damage& damage : {rd::Zeros("zeros over a header", f.at, 64),
                                     rd::FlipBit("a bit of its size", good.bytes, f.at + 1, 3)})
      RecoverDamaged(good, damage, 1);
  }
}

}  // namespace
