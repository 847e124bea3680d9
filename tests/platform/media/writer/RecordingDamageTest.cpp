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

#include <cstdint>
#include <string>
#include <vector>

#include "MovieBoxes.h"
#include "RecordingDamage.h"
#include "RecordingFixtures.h"
#include "RecordingWalk.h"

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
// 'free' box, after the fragment that ends at `at`: the fragments after it
// lie that much further.
void WriteWithHole(const fs::path& path, const std::string& bytes, size_t at, uint64_t hole) {
  std::string box(16, '\0');
  Put32(box, 0, 1);
  Put32(box, 4, Tag("free"));
  const uint64_t size = hole + 16;
  for (int i = 0; i < 8; ++i) box[8 + size_t(i)] = char(size >> (56 - 8 * i));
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

// The index the recovery builds of the leftover open as `fd`, without
// writing it: the bytes it keeps, its length and what it says was lost.
rd::Recovered IndexOf(int fd) {
  rd::Recovered r;
  const int64_t whole = WholeFragmentsLength(fd);
  media::PlainIndex index;
  std::string error;
  r.made = whole > 0 && media::BuildPlainIndex(fd, whole, &index, &error);
  r.movieBox.assign(index.movieBox.begin(), index.movieBox.end());
  r.keptBytes = whole;
  r.durationMs = index.durationMs;
  r.unreadMs = index.unreadMs;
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
  return {"a start time box too short for its version", f.at, f.dataAt - f.at, h};
}

// Zeros over fragment `j`'s header, and a high bit of each of the next
// fragment's start times flipped: damage of two kinds at once.
rd::Damage ZerosAndStartTimes(const rd::Leftover& good, size_t j) {
  const rd::Fragment& f = good.fragments[j];
  const std::vector<size_t>& times = good.fragments[j + 1].starts;
  std::string with = good.bytes.substr(f.at, times.back() + 20 - f.at);
  std::fill_n(with.begin(), 4096, '\0');
  for (const size_t time : times) with[time + 12 + 5 - f.at] = char(with[time + 12 + 5 - f.at] ^ 0x10);
  return {"zeros over a header and the next start times' high bits", f.at, with.size(), with};
}

// One damage at a time to a 10 s leftover of 20 fragments: a run table's
// numbers (a sample count one more, a bit of a count, a size, a data
// offset), data boxes enlarged (past the end, to a later fragment's end),
// start times changed (a high bit, a tick, the sound's), zeros (over a
// header, across two fragments, inside data), bytes inserted (in a header,
// in data, between fragments), sizes enlarged (a header's, one reaching a
// later data box exactly, a track fragment's), a default length changed,
// a header that reads as a box of an unknown type (in the middle and at
// the end), a damaged last fragment whose boxes are whole, a start time box too short for its version, the
// last fragment's default length changed, the first fragment's sound
// packets said half as long, zeros over a header beside changed start
// times, the next whole fragment's type across the end of the scan's reads.
// Each
// costs at most the fragments it touched; the movie is as long as what it
// kept and what it says was lost; the seconds said are those lost; every
// byte stays; and FFmpeg plays it as long as it says.
TEST(RecordingDamage, OneDamageCostsAtMostTheFragmentsItTouchedAndTheirSecondsAreSaid) {
  const rd::Leftover& good = Good();
  ASSERT_EQ(good.fragments.size(), 20u);
  const std::string& b = good.bytes;
  const size_t j = 9;
  const rd::Fragment& f = good.fragments[j];
  const rd::Fragment& first = good.fragments.front();
  const rd::Fragment& last = good.fragments.back();
  ASSERT_EQ(first.lengths.size(), 2u);
  ASSERT_NE(first.lengths[1], 0u);
  ASSERT_NE(last.pictureDurationAt, 0u);
  ASSERT_EQ(f.tables.size(), 2u);
  ASSERT_EQ(f.starts.size(), 2u);
  ASSERT_NE(f.pictureDurationAt, 0u);
  const size_t run = f.tables[0];  // the pictures' run
  const uint32_t runFlags = uint32_t(rd::Be(b, run + 8, 4)) & 0xFFFFFF;
  ASSERT_EQ(runFlags & 0x201, 0x201u);  // a data offset, each sample's size
  const size_t count = run + 12, offset = run + 16;
  const size_t firstSize = offset + 4 + ((runFlags & 0x4) ? 4 : 0) + ((runFlags & 0x100) ? 4 : 0);
  const size_t time = f.starts[0] + 12;  // a 64-bit start time
  ASSERT_EQ(rd::Be(b, f.starts[0], 4), 20u);
  const size_t body = f.dataAt + 8;
  const rd::Fragment& next = good.fragments[j + 1];
  // Fragment j replaced by bytes that are nothing, a few more of them, as
  // many as put the next fragment's type `before` bytes before the end of
  // a read of the scan.
  const auto across = [&](int64_t before) {
    const int64_t block = media::boxes::FileBlocks::kBlockBytes;
    const int64_t tag = (int64_t(next.at) + 1000 + block) / block * block - before;
    return rd::Damage{"the next fragment's type " + std::to_string(before) + " bytes before a read's end", f.at,
                      next.at - f.at, std::string(size_t(tag - 4 - int64_t(f.at)), 'U')};
  };
  std::vector<std::pair<rd::Damage, int>> rows = {
      {rd::Number("a run's sample count one more", count, 4, rd::Be(b, count, 4) + 1), 1},
      {rd::FlipBit("a bit of a sample count", b, count + 3, 2), 1},
      {rd::FlipBit("a bit of a sample size", b, firstSize + 3, 5), 1},
      {rd::FlipBit("a bit of a data offset", b, offset + 3, 3), 1},
      {rd::Number("the first data box past the end", good.fragments[0].dataAt, 4, 4 * b.size()), 0},
      {rd::Number("a data box to a later fragment's end", good.fragments[5].dataAt, 4,
                  good.fragments[15].end - good.fragments[5].dataAt),
       0},
      {rd::FlipBit("a start time's high bit", b, time + 5, 4), 0},
      {rd::Number("a start time a tick later", time, 8, rd::Be(b, time, 8) + 1), 0},
      {rd::FlipBit("the sound's start time's high bit", b, f.starts[1] + 12 + 4, 1), 0},
      {rd::Zeros("zeros over a header", f.at, 4096), 1},
      {rd::Zeros("zeros across two fragments", body + 100, next.at + 100 - body - 100), 1},
      {rd::Zeros("zeros inside data", body + 50, 1000), 0},
      {rd::Insert("bytes in a header", f.at + 40, std::string(13, 'x')), 1},
      {rd::Insert("bytes in data", body + 100, std::string(1000, 'U')), 0},
      {rd::Insert("bytes between fragments", f.at, std::string(777, 'U')), 0},
      {rd::Number("a header's size larger", f.at, 4, rd::Be(b, f.at, 4) + 8), 1},
      {rd::Number("a header to a later data box", f.at, 4, good.fragments[j + 3].dataAt - f.at), 1},
      {rd::Number("a track fragment's size larger", f.headers[0] - 8, 4, rd::Be(b, f.headers[0] - 8, 4) + 4), 1},
      {rd::Number("the pictures' default length", f.pictureDurationAt, 4, rd::Be(b, f.pictureDurationAt, 4) | 0x1000),
       0},
      {{"a header that reads as an unknown box", f.at + 4, 4, "moog"}, 1},
      {rd::Number("the last fragment's sample count one more", last.tables[0] + 12, 4,
                  rd::Be(b, last.tables[0] + 12, 4) + 1),
       1},
      {ShortStartTime(good, j), 1},
      {rd::Number("the last fragment's pictures' default length", last.pictureDurationAt, 4,
                  rd::Be(b, last.pictureDurationAt, 4) | 0x1000),
       0},
      {rd::Number("the first fragment's sound packets said half as long", first.lengths[1], 4,
                  rd::Be(b, first.lengths[1], 4) / 2),
       1},
      {ZerosAndStartTimes(good, j), 1},
      {{"the last header reads as an unknown box", last.at + 4, 4, "moog"}, 1},
  };
  for (const int64_t before : {0, 1, 2, 3, 4}) rows.emplace_back(across(before), 1);
  for (const auto& [damage, lost] : rows) {
    SCOPED_TRACE(damage.name);
    const std::string bytes = rd::Apply(b, damage);
    const fs::path folder = testenv::MakeTempDir("damaged");
    const fs::path movie = folder / "damaged.mov";
    testenv::WriteFile(RecordingTemporaryPath(movie.string()), bytes);
    const std::vector<RecoveredRecording> found = RecoverRecordings(folder.string());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].why, "");
    EXPECT_EQ(found[0].movie, movie.string());
    if (found[0].movie != movie.string()) continue;
    rd::Recovered r = rd::WhatTheMovieHolds(Bytes(movie), bytes, good.headerAt);
    r.durationMs = found[0].durationMs;
    r.unreadMs = found[0].unreadMs;
    EXPECT_EQ(rd::Check(good, damage, r), "");
    const std::vector<bool> in = rd::Indexed(good, damage, r.movieBox);
    double lostSeconds = 0;
    for (size_t i = 0; i < in.size(); ++i) lostSeconds += in[i] ? 0 : good.fragments[i].seconds;
    EXPECT_EQ(std::count(in.begin(), in.end(), false), lost);
    // What was lost is said, to within half of it.
    EXPECT_NEAR(double(r.unreadMs) / 1000, lostSeconds, lostSeconds / 2 + 0.02);
    EXPECT_NEAR(FormatSeconds(movie), double(r.durationMs) / 1000, 0.1);
  }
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
    ::_exit(!left ? 2 : PeakKilobytes() - before > 16 * 1024 ? 3 : 0);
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
// once and looking at a header at most every 4 bytes. It runs in a child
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
      while (walk.Next(&item)) work[2] += item.fragment ? 1 : 0;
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
    EXPECT_LE(work[0], int64_t(bytes.size()) * 21 / 20) << "bytes read, each about once";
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

}  // namespace
