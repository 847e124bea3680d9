#include "media/Movie.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <array>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "HostileMovies.h"
#include "MediaTools.h"
#include "RefusedMovies.h"
#include "media/PlayableTypes.h"
#include "media/Player.h"
#include "media/Reading.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
}

namespace {

using namespace media;

std::string Clip(const char* name) { return std::string(CLIPS_DIR) + "/" + name; }

// The grey level of the frame's middle pixel (red byte of A, R, G, B).
int Level(const Frame& f) { return f.Row(f.height / 2)[(f.width / 2) * 4 + 1]; }

std::vector<int16_t> Samples(const std::vector<uint8_t>& bytes) {
  std::vector<int16_t> s(bytes.size() / 2);
  std::memcpy(s.data(), bytes.data(), s.size() * 2);
  return s;
}

TEST(Movie, FrameShownAtATimeInSixHundredths) {
  Movie movie;
  ASSERT_EQ(movie.Open(Clip("index.mov")), 0);  // its own time scale is 10240
  EXPECT_EQ(movie.Duration(), 1800);
  EXPECT_EQ(movie.NaturalSize(), (Size{64, 48}));
  // Frame n starts at 60 n; times in any order, back and forth.
  struct Case {
    int64_t t;
    int frame;
  } cases[] = {{0, 0},     {59, 0},    {60, 1},   {605, 10},  {1799, 29}, {9000, 29},
               {120, 2},   {1500, 25}, {1440, 24}, {1441, 24}, {0, 0},    {300, 5}};
  for (const Case& c : cases) {
    Frame f;
    ASSERT_EQ(movie.FrameAt(c.t, f), 0) << c.t;
    EXPECT_EQ(Level(f), c.frame * 8) << "at " << c.t;
    EXPECT_EQ(f.index, std::min<int64_t>(c.t, 1799) / 60 * 60) << "starts at";
    EXPECT_EQ(f.Row(0)[0], 255) << "alpha first";
  }
  Frame small;
  ASSERT_EQ(movie.FrameAt(60, small, {16, 12}), 0);
  EXPECT_EQ(small.width, 16);
  EXPECT_EQ(Level(small), 8);
}

// A player's pictures: made at the size they take on screen, in the
// screen's order (the native word 0xAARRGGBB), the same colours as the
// media layer's own A, R, G, B; 4:2:0 (scaled as YUV first) and RGB movies.
TEST(Movie, PicturesInTheScreensOrderAtAnotherSize) {
  auto channels = [](const Frame& f, int x, int y) {
    const uint8_t* p = f.Row(y) + size_t(x) * 4;
    if (f.order == PixelOrder::kArgb) return std::array<int, 3>{p[1], p[2], p[3]};
    uint32_t word;
    std::memcpy(&word, p, 4);
    return std::array<int, 3>{int(word >> 16 & 0xff), int(word >> 8 & 0xff), int(word & 0xff)};
  };
  for (const char* clip : {"colour.mov", "index.mov", "ntsc.mov"}) {
    SCOPED_TRACE(clip);
    Movie movie;
    ASSERT_EQ(movie.Open(Clip(clip), Movie::Pace::kPlaying), 0);
    Frame argb, native, same;
    ASSERT_EQ(movie.FrameAt(300, argb), 0);
    EXPECT_EQ(argb.order, PixelOrder::kArgb);
    for (Size size : {Size{40, 30}, Size{96, 72}, Size{64, 48}}) {
      ASSERT_EQ(movie.FrameAt(300, native, size, PixelOrder::kNative), 0);
      EXPECT_EQ(native.order, PixelOrder::kNative);
      EXPECT_EQ(native.width, size.width);
      EXPECT_EQ(native.height, size.height);
      EXPECT_EQ(native.index, argb.index);
      const std::array<int, 3> want = channels(argb, argb.width / 2, argb.height / 2);
      const std::array<int, 3> got = channels(native, native.width / 2, native.height / 2);
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], 3) << "channel " << c << " at " << size.width;
    }
    // Reading at the movie's pace decodes the very same pictures.
    Movie fast;
    ASSERT_EQ(fast.Open(Clip(clip)), 0);
    for (int64_t t : {0, 300, 120, 590}) {
      ASSERT_EQ(fast.FrameAt(t, same), 0);
      ASSERT_EQ(movie.FrameAt(t, argb), 0);
      EXPECT_EQ(same.pixels, argb.pixels) << "at " << t;
    }
  }
  Movie movie;
  ASSERT_EQ(movie.Open(Clip("colour.mov")), 0);
  Frame f;
  ASSERT_EQ(movie.FrameAt(0, f, {33, 17}, PixelOrder::kNative), 0);
  const std::array<int, 3> c = channels(f, 16, 8);
  EXPECT_NEAR(c[0], 0xE0, 4);
  EXPECT_NEAR(c[1], 0x30, 4);
  EXPECT_NEAR(c[2], 0x18, 4);
}

// Pictures rendered straight into a caller's rows, as the movie editor
// renders into an offscreen world (its rows and nothing after them; no
// padding at these widths): FrameAt's pixels, and no byte written past the
// last row, from packed RGB (PNG) and 4:2:0 pictures, at their own size and
// scaled.
TEST(Movie, FrameIntoWritesTheCallersRowsAndNothingPastThem) {
  constexpr uint8_t kUntouched = 0x5A;
  for (const char* clip : {"index.mov", "ntsc.mov"}) {
    Movie movie;
    ASSERT_EQ(movie.Open(Clip(clip)), 0);
    for (Size size : {Size{64, 48}, Size{32, 24}}) {
      SCOPED_TRACE(std::string(clip) + " at " + std::to_string(size.width));
      const int32_t rowBytes = size.width * 4;
      const size_t picture = size_t(rowBytes) * size_t(size.height);
      std::vector<uint8_t> rows(picture + 64, kUntouched);
      ASSERT_EQ(movie.FrameInto(300, rows.data(), rowBytes, size), 0);
      Frame f;
      ASSERT_EQ(movie.FrameAt(300, f, size), 0);
      for (int32_t y = 0; y < size.height; ++y)
        ASSERT_EQ(std::memcmp(rows.data() + size_t(y) * size_t(rowBytes), f.Row(y), size_t(rowBytes)), 0) << y;
      size_t past = 0;
      for (size_t i = picture; i < rows.size(); ++i) past += rows[i] != kUntouched;
      EXPECT_EQ(past, 0u) << "bytes written past the last row";
    }
  }
}

TEST(Movie, SeeksIntoGroupsOfPicturesAtNtscRate) {
  Movie movie;
  ASSERT_EQ(movie.Open(Clip("ntsc.mov")), 0);
  EXPECT_EQ(movie.Duration(), 1802);  // 90 frames of 1001/30000 s
  VideoDescription d;
  ASSERT_TRUE(movie.DescribeVideo(&d));
  EXPECT_EQ(d.frameCount, 90);
  EXPECT_NEAR(d.frameRate, 29.97, 0.01);
  // Frame n starts at n x 20.02: t = 20 n + n / 50 rounded.
  for (int n : {0, 1, 13, 12, 11, 50, 89, 7, 30}) {
    int64_t t = std::llround(n * 600.0 * 1001.0 / 30000.0);
    Frame f;
    ASSERT_EQ(movie.FrameAt(t, f), 0);
    EXPECT_NEAR(Level(f), n * 2, 3) << "frame " << n;
  }
}

// A 4:2:0 picture of the caller's, one byte per sample.
struct Planes {
  std::vector<uint8_t> y, cb, cr;
  Yuv420View view;
  explicit Planes(Size size, uint8_t fill = 0) {
    const int32_t cw = (size.width + 1) / 2, ch = (size.height + 1) / 2;
    y.assign(size_t(size.width) * size_t(size.height), fill);
    cb.assign(size_t(cw) * size_t(ch), fill);
    cr.assign(size_t(cw) * size_t(ch), fill);
    view.planes[0] = y.data(), view.planes[1] = cb.data(), view.planes[2] = cr.data();
    view.rowBytes[0] = size.width, view.rowBytes[1] = view.rowBytes[2] = cw;
    view.size = size;
  }
};

TEST(Movie, HandsOverDecodedPlanesThroughTables) {
  struct Case {
    const char* clip;
    bool planar;
  } cases[] = {
      {"ntsc.mov", true},    // MPEG-4, 4:2:0
      {"index.mov", false},  // PNG pictures are R, G, B
      {"wide.mov", false},   // 4:2:0, but shown twice as wide
  };
  for (const Case& c : cases) {
    Movie movie;
    ASSERT_EQ(movie.Open(Clip(c.clip)), 0);
    EXPECT_EQ(movie.DecodesToYuv420(), c.planar) << c.clip;
  }
  Movie movie;
  ASSERT_EQ(movie.Open(Clip("ntsc.mov")), 0);
  const int64_t t = std::llround(30 * 600.0 * 1001.0 / 30000.0);  // frame 30: grey 60
  Planes plain({64, 48});
  ASSERT_EQ(movie.FrameYuv420Into(t, plain.view, nullptr, nullptr), 0);
  EXPECT_NEAR(plain.y[24 * 64 + 32], 16 + 60 * 219 / 255, 3) << "video range";
  EXPECT_NEAR(plain.cb[12 * 32 + 16], 128, 2);
  EXPECT_NEAR(plain.cr[12 * 32 + 16], 128, 2);
  // Every byte through its plane's table, nothing else changed.
  uint8_t invert[256], flat[256];
  for (int i = 0; i < 256; ++i) invert[i] = uint8_t(255 - i), flat[i] = 77;
  Planes mapped({64, 48});
  ASSERT_EQ(movie.FrameYuv420Into(t, mapped.view, invert, flat), 0);
  for (size_t i = 0; i < plain.y.size(); ++i) ASSERT_EQ(mapped.y[i], 255 - plain.y[i]) << i;
  for (const std::vector<uint8_t>* chroma : {&mapped.cb, &mapped.cr})
    for (uint8_t v : *chroma) ASSERT_EQ(v, 77);
  // A picture of another size is not filled.
  Planes small({32, 24}, 5);
  EXPECT_EQ(movie.FrameYuv420Into(t, small.view, nullptr, nullptr), -1);
  EXPECT_EQ(small.y[0], 5);
  Movie png;
  ASSERT_EQ(png.Open(Clip("index.mov")), 0);
  EXPECT_EQ(png.FrameYuv420Into(0, plain.view, nullptr, nullptr), -1);
}

TEST(Movie, DescriptionsOfPicturesAndSound) {
  Movie movie;
  ASSERT_EQ(movie.Open(Clip("index.mov")), 0);
  VideoDescription v;
  ASSERT_TRUE(movie.DescribeVideo(&v));
  EXPECT_EQ(v.type, 0x706E6720u);  // 'png '
  EXPECT_EQ(v.size, (Size{64, 48}));
  EXPECT_EQ(v.frameCount, 30);
  EXPECT_DOUBLE_EQ(v.durationMs, 3000);
  EXPECT_DOUBLE_EQ(v.frameRate, 10);
  EXPECT_GT(v.dataSize, 0u);
  EXPECT_DOUBLE_EQ(v.dataRate, double(v.dataSize) * 8 * 1000 / 3000);
  EXPECT_FALSE(v.mpeg);
  SoundDescription s;
  ASSERT_TRUE(movie.DescribeSound(&s));
  EXPECT_EQ(s.format, 0x736F7774u);  // 'sowt'
  EXPECT_EQ(s.channels, 2);
  EXPECT_EQ(s.bits, 16);
  EXPECT_EQ(s.sampleRate, 44100u);
  EXPECT_EQ(s.dataSize, 3u * 44100 * 4);
  EXPECT_NEAR(s.durationMs, 3000, 1);
  EXPECT_EQ(s.name, "PCM");

  Movie wide;
  ASSERT_EQ(wide.Open(Clip("wide.mov")), 0);
  EXPECT_EQ(wide.FrameSize(), (Size{64, 48}));
  EXPECT_EQ(wide.NaturalSize(), (Size{128, 48})) << "square pixels as shown";
  EXPECT_FALSE(wide.HasSound());
  EXPECT_FALSE(wide.DescribeSound(&s));
}

TEST(Movie, SoundFromAPositionInItsRealByteOrder) {
  for (const char* name : {"index.mov", "bigendian.mov"}) {
    SCOPED_TRACE(name);
    Movie movie;
    ASSERT_EQ(movie.Open(Clip(name)), 0);
    EXPECT_EQ(movie.SoundRate(), 44100u);
    EXPECT_EQ(movie.SoundChannels(), 2);
    ASSERT_EQ(movie.SeekSound(600), 0);  // 1 s: the tone's phase is 0 again
    std::vector<uint8_t> bytes;
    ASSERT_EQ(movie.ReadSound(4410, bytes), 4410);
    std::vector<int16_t> s = Samples(bytes);
    // sine(2 pi 1000 n / 44100) at 1/8 of full scale, spread over both
    // channels at -3 dB.
    for (int n : {0, 1, 11, 22, 100, 4409}) {
      double expected = 32767.0 / 8 * M_SQRT1_2 * std::sin(2 * M_PI * 1000.0 * n / 44100.0);
      EXPECT_NEAR(s[size_t(n) * 2], expected, 40) << n;
      EXPECT_EQ(s[size_t(n) * 2], s[size_t(n) * 2 + 1]);
    }
    // To the end: two seconds are left.
    size_t total = 4410;
    for (int got; (got = movie.ReadSound(44100, bytes)) > 0;) total += size_t(got);
    EXPECT_EQ(total, 2u * 44100);
    EXPECT_EQ(movie.ReadSound(100, bytes), 0);
  }
}

TEST(Movie, SoundOnlyAndUnreadableFiles) {
  Movie movie;
  ASSERT_EQ(movie.Open(Clip("tone.m4a")), 0);
  EXPECT_FALSE(movie.HasVideo());
  EXPECT_TRUE(movie.HasSound());
  EXPECT_EQ(movie.NaturalSize(), (Size{0, 0}));
  EXPECT_NEAR(double(movie.Duration()), 1800, 2);
  Frame f;
  EXPECT_EQ(movie.FrameAt(0, f), -1);
  std::vector<uint8_t> bytes;
  EXPECT_EQ(movie.ReadSound(1000, bytes), 1000);

  EXPECT_EQ(movie.Open(Clip("notamovie.mov")), -1);
  EXPECT_FALSE(movie.IsOpen());
  EXPECT_EQ(movie.Open(Clip("missing.mov")), -1);
  EXPECT_EQ(movie.FrameAt(0, f), -1);
  EXPECT_EQ(movie.SeekSound(0), -1);
  EXPECT_EQ(movie.Open(CLIPS_DIR), -1);
}

// The pictures and the sound of one open movie read on two threads, each
// seeking where it likes meanwhile: each side gets what it asked for, as
// a movie read for it alone gives it (the two share one demuxer, and a
// seek of one must cost the other nothing).
TEST(Movie, PicturesAndSoundReadOnTwoThreadsEachFromWhereItAsked) {
  std::vector<int16_t> alone;
  {
    Movie reference;
    ASSERT_EQ(reference.Open(Clip("index.mov")), 0);
    ASSERT_EQ(reference.SeekSound(0), 0);
    std::vector<uint8_t> bytes;
    while (reference.ReadSound(44100, bytes) > 0) {
    }
    alone = Samples(bytes);
    ASSERT_EQ(alone.size(), size_t(3 * 44100 * 2));
  }
  Movie movie;
  ASSERT_EQ(movie.Open(Clip("index.mov")), 0);
  for (int round = 0; round < 3; ++round) {
    auto pictures = std::async(std::launch::async, [&] {
      std::string wrong;
      std::vector<int> frames;
      for (int k = 0; k < 30; ++k) frames.push_back(k);
      for (int k : {25, 3, 17, 0, 29, 12}) frames.push_back(k);
      for (int k : frames) {
        Frame f;
        if (movie.FrameAt(int64_t(k) * 60, f) != 0) wrong += " frame " + std::to_string(k) + " not read;";
        else if (Level(f) != k * 8) wrong += " frame " + std::to_string(k) + " shows " + std::to_string(Level(f)) + ";";
      }
      return wrong;
    });
    std::string wrong;
    for (int64_t start : {0, 1200, 300, 1500, 900}) {
      if (movie.SeekSound(start) != 0) {
        wrong += " seek to " + std::to_string(start) + " failed;";
        continue;
      }
      std::vector<uint8_t> bytes;
      while (bytes.size() < 22050 * 4 && movie.ReadSound(1000, bytes) > 0) {
      }
      const std::vector<int16_t> got = Samples(bytes);
      const size_t at = size_t(start) * 44100 / 600 * 2;
      if (got.size() < 22050 * 2 || !std::equal(got.begin(), got.begin() + 22050 * 2, alone.begin() + ptrdiff_t(at)))
        wrong += " sound from " + std::to_string(start) + " differs;";
    }
    EXPECT_EQ(wrong, "") << "sound, round " << round;
    EXPECT_EQ(pictures.get(), "") << "pictures, round " << round;
  }
}

// A side read far ahead of the other (the sound of a movie to its end while
// its pictures stand): the packets kept for the side behind are bounded, and
// it reads on from where it was. A movie of 147 MB of raw pictures: the
// reader of the sound would have held all of them for the picture.
// 16 s of raw 640 x 480 pictures (921 kB each, frame n at level 5n mod 256)
// and sound: 147 MB, made once per test program.
std::string RawMovie() {
  static const std::string path = [] {
    const auto dir = testenv::MakeTempDir("raw");
    const std::string out = (dir / "raw.mov").string();
    const std::string made = mediatools::Run(
        "ffmpeg -nostdin -v error -y -f lavfi -i \"color=c=black:s=640x480:r=10:d=16,format=rgb24,"
        "geq=r='mod(N*5,256)':g='mod(N*5,256)':b='mod(N*5,256)'\" "
        "-f lavfi -i sine=frequency=1000:sample_rate=8000:duration=16 -c:v rawvideo -c:a pcm_s16le " +
        mediatools::Quote(out) + " 2>&1 && echo made");
    return made.find("made") != std::string::npos ? out : std::string();
  }();
  return path;
}

// `body` run in a child process, so that what it reads and frees (held
// back a while by the address sanitizer) does not swell this one; its code.
int InChild(const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) ::_exit(body());
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Bytes this process has read from files so far (the kernel's count).
uint64_t BytesRead() {
  std::istringstream lines(testenv::ReadFile("/proc/self/io"));
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("rchar:", 0) == 0) return std::stoull(line.substr(6));
  return 0;
}

TEST(Movie, ASideFarAheadOfTheOtherKeepsABoundedQueueAndTheOtherReadsOnWhereItWas) {
  const std::string path = RawMovie();
  ASSERT_FALSE(path.empty());
  ASSERT_GT(std::filesystem::file_size(path), uintmax_t(140) << 20);
  struct rusage before {};
  ::getrusage(RUSAGE_SELF, &before);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The demuxer's queues, where the child sees them.
    OpenFilesInThisProcess();
    Movie movie;
    Frame f;
    if (movie.Open(path) != 0 || movie.FrameAt(60, f) != 0) ::_exit(2);
    auto near = [](const Frame& frame, int level) { return std::abs(Level(frame) - level) <= 2; };
    const bool first = near(f, 5);
    std::vector<uint8_t> bytes;
    size_t frames = 0;
    if (movie.SeekSound(0) != 0) ::_exit(3);
    for (int got; (got = movie.ReadSound(8000, bytes)) > 0; bytes.clear()) frames += size_t(got);
    if (frames != 16 * 8000) ::_exit(4);
    // The pictures go on from the one shown, as decoded in order.
    if (movie.FrameAt(120, f) != 0 || !near(f, 10) || !first) ::_exit(5);
    if (movie.FrameAt(4800, f) != 0 || !near(f, 400 % 256)) ::_exit(6);
    ::_exit(0);
  }
  int exitStatus = 0;
  struct rusage use {};
  ASSERT_EQ(::wait4(child, &exitStatus, 0, &use), child);
  ASSERT_TRUE(WIFEXITED(exitStatus));
  EXPECT_EQ(WEXITSTATUS(exitStatus), 0) << "2: not opened, 3-4: the sound, 5-6: the pictures after it";
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  // (The sanitizers hold freed memory back, and shadow every byte.)
  EXPECT_LT(use.ru_maxrss - before.ru_maxrss, 80 * 1024) << "peak kB above the test's own";
#endif
}

// The sound read far ahead of the pictures and on from there, turn about
// with the pictures (a save reads the sound at once and the pictures as
// they are encoded): the pictures go on from where they were and the sound
// from where it is, neither taking the other back. The kernel counts the
// bytes read: the file about once, not once for every turn.
TEST(Movie, PicturesFarBehindTheSoundReadOnWithoutTakingTheSoundBack) {
  const std::string path = RawMovie();
  ASSERT_FALSE(path.empty());
  const uint64_t size = std::filesystem::file_size(path);
  const int code = InChild([&] {
    // Read here, where the kernel's count sees it.
    OpenFilesInThisProcess();
    Movie movie;
    if (movie.Open(path) != 0) return 2;
    Frame f;
    std::vector<uint8_t> bytes;
    const uint64_t before = BytesRead();
    if (movie.FrameAt(0, f) != 0 || movie.SeekSound(0) != 0) return 3;
    for (int second = 0; second < 12; ++second)
      if (movie.ReadSound(8000, bytes) <= 0) return 3;
    for (int k = 1; k <= 12; ++k) {
      if (movie.FrameAt(int64_t(k) * 60, f) != 0 || std::abs(Level(f) - k * 5) > 2) return 4;
      if (movie.ReadSound(2000, bytes) <= 0) return 5;
    }
    return BytesRead() - before < size * 3 / 2 ? 0 : 6;
  });
  EXPECT_EQ(code, 0) << "2: not opened, 3: the sound ahead, 4: a picture, 5: the sound on, 6: the file read over and over";
}

// Both sides sent far away, one after the other in either order (as a
// player's seek does): neither reads the file from where the other was, but
// from near where it goes. The kernel counts the bytes read: a few pictures'
// worth, not the 130 MB between.
TEST(Movie, BothSidesSentFarAwayReadFromNearWhereTheyGo) {
  const std::string path = RawMovie();
  ASSERT_FALSE(path.empty());
  for (const bool soundFirst : {true, false}) {
    const int code = InChild([&] {
      OpenFilesInThisProcess();
      Movie movie;
      if (movie.Open(path) != 0) return 2;
      Frame f;
      std::vector<uint8_t> bytes;
      if (movie.FrameAt(60, f) != 0 || movie.SeekSound(60) != 0 || movie.ReadSound(800, bytes) <= 0) return 3;
      const uint64_t before = BytesRead();
      for (int step = 0; step < 2; ++step) {
        if ((step == 0) == soundFirst) {
          if (movie.SeekSound(8400) != 0 || movie.ReadSound(800, bytes) <= 0) return 4;
        } else if (movie.FrameAt(8400, f) != 0 || std::abs(Level(f) - 140 * 5 % 256) > 2) {
          return 5;
        }
      }
      return BytesRead() - before < (uint64_t(20) << 20) ? 0 : 6;
    });
    EXPECT_EQ(code, 0) << (soundFirst ? "sound first" : "pictures first")
                       << "; 2: not opened, 3: the start, 4: the sound, 5: the picture, 6: read from where the other was";
  }
}

// Only regular files are read, and only through the file protocol: names
// that FFmpeg would take for another protocol, folders and pipes are refused.
TEST(Movie, OnlyRegularFilesAreOpened) {
  Movie movie;
  ASSERT_EQ(movie.Open(Clip("tone.m4a")), 0);
  const std::string clip = Clip("tone.m4a");
  const std::string fifo = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/movie-fifo";
  ::unlink(fifo.c_str());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::vector<std::string> names = {"concat:" + clip + "|" + clip, "file:" + clip,
                                         "subfile,,start,0,end,0,,:" + clip, "http://127.0.0.1:9/a.mov",
                                         std::string(CLIPS_DIR), fifo};
  for (const std::string& name : names) {
    EXPECT_EQ(movie.Open(name), -1) << name;
    EXPECT_FALSE(movie.IsOpen()) << name;
  }
  ::unlink(fifo.c_str());
}

// Playlists and manifests saved as movies name other files: FFmpeg's
// demuxers for them would open those with a blocking open, and a FIFO there
// would hold the caller for good. Only the playable list's demuxers read a
// file, so these are refused at once, whatever they name.
TEST(Movie, PlaylistsAndManifestsUnderAMoviesNameAreRefused) {
  const auto dir = testenv::MakeTempDir("hostile");
  const auto fifo = testenv::MakeSegmentFifo(dir);
  ASSERT_FALSE(fifo.empty());
  testenv::WriteHlsMovie(dir / "hls.mov", fifo);
  testenv::WriteDashMovie(dir / "dash.mov", fifo);
  testenv::WriteFile(dir / "concat.mov", "ffconcat version 1.0\nfile " + fifo.string() + "\n");
  for (const char* name : {"hls.mov", "dash.mov", "concat.mov"}) {
    auto opened = std::async(std::launch::async, [&] {
      Movie movie;
      return movie.Open((dir / name).string());
    });
    if (opened.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      // Let the blocked open go, so the test ends and names the file.
      int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      ADD_FAILURE() << name << ": the open waits on the FIFO it names";
      if (writer >= 0) ::close(writer);
    }
    EXPECT_EQ(opened.get(), -1) << name;
  }
  const std::string& demuxers = PlayableDemuxers();
  for (const char* allowed : {"mov", "avi", "wav", "mp3"}) EXPECT_NE(demuxers.find(allowed), std::string::npos);
  for (const char* refused : {"hls", "dash", "concat", "image2", "tee"})
    EXPECT_EQ(("," + demuxers + ",").find(std::string(",") + refused + ","), std::string::npos) << refused;
  EXPECT_EQ(PlayableTypeOf("/m/A.MOV")->kind, PlayableKind::Movie);
  EXPECT_EQ(PlayableTypeOf("/m/a.m3u8"), nullptr);
}

constexpr int64_t kCenturyUs = int64_t(100) * 366 * 24 * 3600 * 1000000;

// The refused-files table (RefusedMovies.h) by the movie and by the player,
// each in a child under limits. What once cost a program that opened them
// gigabytes, a minute inside one call of FFmpeg's, or its end (a pixel
// aspect of 32767:1 made its first picture 10 million pixels wide) is
// refused as damaged (by the table check, or by its reading process's
// budget) or as larger than the suite plays, or opens with its pictures at
// a sane size and its times within a century.
int OpenedByTheMovie(const std::filesystem::path& path) {
  Movie m;
  if (m.Open(path.string()) != 0)
    return m.OpenError() == AVERROR_INVALIDDATA || m.OpenError() == kPictureTooLarge ? testenv::kRoadRefused
                                                                                     : testenv::kRoadOther;
  Frame f;
  // Its first picture at the size it is shown (the 10-million-pixel one
  // was made here), and its last one, however far.
  const Size shown = m.NaturalSize();
  if (m.HasVideo() && (int64_t(shown.width) * shown.height > int64_t(7680) * 4320 ||
                       shown.width > 4 * m.FrameSize().width || shown.height > 4 * m.FrameSize().height))
    return testenv::kRoadOther;
  // A picture refused as it is made (larger than its stream said), or
  // whose decoding passes its budget: the movie is refused there.
  if (m.HasVideo() && m.FrameAt(0, f) != 0 &&
      (m.ReadFailure() == kPictureTooLarge || m.ReadFailure() == AVERROR_INVALIDDATA))
    return testenv::kRoadRefused;
  if (m.FrameAt(std::numeric_limits<int64_t>::max(), f, {8, 6}) == 0 && (f.timeUs < 0 || f.timeUs > kCenturyUs))
    return testenv::kRoadOther;
  return testenv::kRoadOpened;
}

int OpenedByThePlayer(const std::filesystem::path& path) {
  Player p;
  const int err = p.Open(path.string());
  return err == 0                                               ? testenv::kRoadOpened
         : err == AVERROR_INVALIDDATA || err == kPictureTooLarge ? testenv::kRoadRefused
                                                                 : testenv::kRoadOther;
}

TEST(Movie, TheRefusedFilesAreRefusedOrOpenedWithinTheBudget) {
  testenv::ExpectEachRefusedOrOpenedWithinTheBudget(testenv::RefusedMovies(), testenv::MakeTempDir("refused"),
                                                    "the movie", testenv::RoadNeeds::kAFile, OpenedByTheMovie);
}

TEST(Movie, FilesFFmpegSpendsAMinuteOnAreRefusedWithinTheBudget) {
  testenv::ExpectEachRefusedOrOpenedWithinTheBudget(testenv::CostlyFiles(), testenv::MakeTempDir("costly"),
                                                    "the movie", testenv::RoadNeeds::kAFile, OpenedByTheMovie);
}

TEST(Player, TheRefusedFilesAreRefusedOrOpenedWithinTheBudget) {
  testenv::ExpectEachRefusedOrOpenedWithinTheBudget(testenv::RefusedMovies(), testenv::MakeTempDir("refused"),
                                                    "the player", testenv::RoadNeeds::kAFile, OpenedByThePlayer);
}

TEST(Player, FilesFFmpegSpendsAMinuteOnAreRefusedWithinTheBudget) {
  testenv::ExpectEachRefusedOrOpenedWithinTheBudget(testenv::CostlyFiles(), testenv::MakeTempDir("costly"),
                                                    "the player", testenv::RoadNeeds::kAFile, OpenedByThePlayer);
}

// A pixel aspect (or a Matroska display size) is applied up to 4:1 either
// way and ignored past it; a picture shown larger than 8K's pixels is
// scaled down into them, its shape kept. A pixel aspect of 32767:1 made a
// 320 x 240 movie's first picture 10 million pixels wide, and ended the
// program that made it.
TEST(Movie, APixelAspectPastFourToOneIsIgnoredAndNoPictureIsShownLargerThan8K) {
  const auto dir = testenv::MakeTempDir("aspect");
  const struct {
    uint32_t h, v;
    int width, height;
    Size shown;
  } rows[] = {{4, 1, 64, 48, {256, 48}},         {401, 100, 64, 48, {64, 48}},   {1, 4, 64, 48, {16, 48}},
              {100, 401, 64, 48, {64, 48}},      {32767, 1, 320, 240, {320, 240}}, {1, 32767, 320, 240, {320, 240}},
              {4, 1, 3840, 2160, {15360, 2160}}, {4, 1, 3840, 2161, {0, 0}}};
  for (const auto& row : rows) {
    const std::string what = std::to_string(row.h) + ":" + std::to_string(row.v) + " at " +
                             std::to_string(row.width) + "x" + std::to_string(row.height);
    const auto path = dir / "aspect.mov";
    ASSERT_TRUE(testenv::WritePixelAspectMovie(path, row.h, row.v, row.width, row.height)) << what;
    Movie m;
    ASSERT_EQ(m.Open(path.string()), 0) << what;
    const Size shown = m.NaturalSize();
    const std::string got = what + ": " + std::to_string(shown.width) + "x" + std::to_string(shown.height);
    if (row.shown.width > 0) {
      EXPECT_EQ(shown, row.shown) << got;
    } else {
      // Scaled into 8K's pixels, its shape kept.
      EXPECT_LE(int64_t(shown.width) * shown.height, int64_t(7680) * 4320) << got;
      EXPECT_GE(int64_t(shown.width) * shown.height, int64_t(7680) * 4320 * 999 / 1000) << got;
      EXPECT_NEAR(double(shown.width) / shown.height, 4.0 * row.width / row.height, 0.01) << got;
    }
  }
  const auto display = dir / "display.mkv";
  ASSERT_TRUE(testenv::WriteDisplaySizeMovie(display, 65535, 1));
  Movie m;
  ASSERT_EQ(m.Open(display.string()), 0);
  EXPECT_EQ(m.NaturalSize(), (Size{320, 240})) << "a display size of 65535 x 1";
  Frame f;
  EXPECT_EQ(m.FrameAt(0, f), 0);
  EXPECT_EQ(f.width, 320);
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// A picture that cannot be had within the memory there is ends its read,
// never the program. (The sanitizers' shadow memory takes the address space
// a bound on it would need.)
TEST(Movie, APictureThatCannotBeAllocatedFailsItsReadAndNotTheProgram) {
  const int code = InChild([] {
    Movie movie;
    if (movie.Open(Clip("index.mov")) != 0) return 2;
    // 256 MB more address space than it holds now.
    std::istringstream statm(testenv::ReadFile("/proc/self/statm"));
    unsigned long long pages = 0;
    statm >> pages;
    struct rlimit space {};
    ::getrlimit(RLIMIT_AS, &space);
    space.rlim_cur = rlim_t(pages * uint64_t(::sysconf(_SC_PAGESIZE)) + (uint64_t(256) << 20));
    ::setrlimit(RLIMIT_AS, &space);
    Frame f;
    if (movie.FrameAt(60, f, {30000, 30000}) != -1) return 3;  // 3.6 GB
    return movie.FrameAt(60, f) == 0 && Level(f) == 8 ? 0 : 4;
  });
  EXPECT_EQ(code, 0) << "2: not opened, 3: a picture past the memory there, 4: the next picture";
}
#endif

// Claims of other containers are not checked before FFmpeg reads them: no
// one allocation of its may pass 512 MB in a process that reads a movie,
// and the largest picture of a movie we play (8K in four channels of 16
// bits, 283 MB) is still made.
TEST(Movie, OneAllocationIsBoundedAboveTheLargestPicture) {
  const int code = InChild([] {
    OpenFilesInThisProcess();
    Movie movie;
    if (movie.Open(Clip("wide.mov")) != 0) return 2;
    void* gigabyte = av_malloc(size_t(1) << 30);
    av_free(gigabyte);
    if (gigabyte) return 3;
    AVFrame* picture = av_frame_alloc();
    if (!picture) return 4;
    picture->width = kLargestPictureSide;
    picture->height = int(kLargestPicturePixels / kLargestPictureSide);
    picture->format = AV_PIX_FMT_RGBA64;
    const int made = av_frame_get_buffer(picture, 0);
    av_frame_free(&picture);
    return made == 0 ? 0 : 4;
  });
  EXPECT_EQ(code, 0) << "2: not opened, 3: a gigabyte had, 4: the largest picture not had";
}

}  // namespace
