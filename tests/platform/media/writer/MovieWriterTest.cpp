/*
 * Tests for MovieWriter that write short movies and then check them. Each test either goes through
 * the fixture helpers (Settings, Write, Picture, Tone) or drives a writer by hand in the order
 * Open, then WriteVideo, WriteVideoYuv420 or WriteSound, then Finish. The results are read back
 * with mediatools probes and decode checks, or with Movie for pixel values. Parameterised suites
 * cover frame rates, video types with their fall-backs, and sound types. The plain tests cover a
 * missing sound track, quality, planar input, reads past the caller's memory, and reported
 * failures.
 */
#include "media/MovieWriter.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "MediaTools.h"
#include "WriterFixtures.h"
#include "media/Movie.h"
#include "TestEnvironment.h"

namespace {

using namespace writertest;

// An absent field becomes -1 instead of reaching std::stod, which throws on an empty string.
double Seconds(const std::string& text) { return text.empty() ? -1 : std::stod(text); }

// A four-character code as a test name's part: its letters and digits.
std::string CodeName(uint32_t type) {
  std::string name;
  // Walks from the highest byte down, so 'r','a','w',' ' yields "raw". The space is dropped
  // because gtest names may hold only letters, digits and underscores; the cast keeps isalnum
  // defined for bytes above 127.
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = char((type >> shift) & 0xFF);
    if (std::isalnum(static_cast<unsigned char>(c))) name += c;
  }
  return name;
}

// firstDuration is the first video packet's length in 1/600 s ticks: 600/5 = 120, 600/10 = 60,
// 600/15 = 40, and 600/29.97 = 20.02 rounds to 20.
struct RateCase {
  double fps;
  uint32_t type;
  const char* tag;
  long long firstDuration;
};

class MovieWriterRates : public ::testing::TestWithParam<RateCase> {};

TEST_P(MovieWriterRates, TimeScale600AndWholeFrameTimes) {
  const RateCase& c = GetParam();
  // Two seconds of pictures with sound enabled, so the audio stream can be checked against the
  // video.
  Written w = Write(Settings(c.fps, c.type, true), 2.0, "rate.mov");
  ASSERT_EQ(w.open, 0);
  ASSERT_EQ(w.finish, 0);
  mediatools::ProbeResult probe(w.path);
  EXPECT_EQ(probe.Get("format.tags.major_brand"), "qt  ");
  EXPECT_EQ(probe.Stream("video", "codec_tag_string"), c.tag);
  EXPECT_EQ(probe.Stream("video", "time_base"), "1/600");
  // Sound comes from the Settings defaults: 'sowt' is little-endian 16-bit PCM.
  EXPECT_EQ(probe.Stream("audio", "codec_tag_string"), "sowt");
  EXPECT_EQ(probe.Stream("audio", "sample_rate"), "44100");
  // Rounded, not truncated: 2 × 29.97 = 59.94 must count as 60 frames.
  int frames = int(std::llround(2.0 * c.fps));
  EXPECT_EQ(probe.Stream("video", "nb_frames"), std::to_string(frames));
  // Sound and pictures last equally long, within one frame.
  EXPECT_NEAR(Seconds(probe.Stream("video", "duration")), Seconds(probe.Stream("audio", "duration")),
              1.0 / c.fps);
  // Frame n starts at round(n * 600 / fps): no drift at 29.97 either.
  std::vector<long long> durations = probe.Packets("video", "duration");
  ASSERT_EQ(durations.size(), size_t(frames));
  EXPECT_EQ(durations.front(), c.firstDuration);
  long long total = 0;
  for (long long d : durations) total += d;
  // Durations must add up to the rounded total rather than to frames × the first duration: at
  // 29.97, 60 × 600 / 29.97 = 1201.2 gives 1201, not 60 × 20 = 1200.
  EXPECT_EQ(total, std::llround(frames * 600.0 / c.fps));
  EXPECT_EQ(mediatools::DecodeErrors(w.path), "");
}

INSTANTIATE_TEST_SUITE_P(Rates, MovieWriterRates,
                         ::testing::Values(RateCase{5, FourCC('m', 'p', '4', 'v'), "mp4v", 120},
                                           RateCase{10, FourCC('m', 'j', 'p', 'a'), "mjpa", 60},
                                           RateCase{15, FourCC('m', 'p', '4', 'v'), "mp4v", 40},
                                           RateCase{29.97, FourCC('j', 'p', 'e', 'g'), "jpeg", 20}),
                         [](const ::testing::TestParamInfo<RateCase>& info) {
                           // Hundredths keep fractional rates apart: 29.97 becomes 2997 and the
                           // name "jpeg_29_97fps", while 5 becomes 500 and, with no remainder,
                           // "mp4v_5fps".
                           const long hundredths = std::lround(info.param.fps * 100);
                           return CodeName(info.param.type) + "_" + std::to_string(hundredths / 100) +
                                  (hundredths % 100 ? "_" + std::to_string(hundredths % 100) : "") + "fps";
                         });

struct VideoTypeCase {
  uint32_t type;
  Size size;
  const char* tag;  // what the file holds after fall-backs
};

class MovieWriterVideoTypes : public ::testing::TestWithParam<VideoTypeCase> {};

TEST_P(MovieWriterVideoTypes, WritesADecodableMovie) {
  const VideoTypeCase& c = GetParam();
  // No sound here; only the video tag and decodability are checked. The size is overridden per
  // case because some encoders accept only certain sizes.
  MovieWriterSettings s = Settings(10, c.type, false);
  s.size = c.size;
  Written w = Write(s, 0.5, "codec.mov");
  ASSERT_EQ(w.open, 0);
  ASSERT_EQ(w.finish, 0);
  EXPECT_EQ(mediatools::ProbeResult(w.path).Stream("video", "codec_tag_string"), c.tag);
  EXPECT_EQ(mediatools::DecodeErrors(w.path), "");
}

INSTANTIATE_TEST_SUITE_P(
    Types, MovieWriterVideoTypes,
    ::testing::Values(VideoTypeCase{FourCC('r', 'a', 'w', ' '), {64, 48}, "raw "},
                      VideoTypeCase{FourCC('s', 'm', 'c', ' '), {64, 48}, "smc "},
                      VideoTypeCase{FourCC('r', 'l', 'e', ' '), {64, 48}, "rle "},
                      VideoTypeCase{FourCC('r', 'p', 'z', 'a'), {64, 48}, "rpza"},
                      VideoTypeCase{FourCC('t', 'g', 'a', ' '), {64, 48}, "tga "},
                      VideoTypeCase{FourCC('p', 'n', 'g', ' '), {64, 48}, "png "},
                      VideoTypeCase{FourCC('t', 'i', 'f', 'f'), {64, 48}, "tiff"},
                      VideoTypeCase{FourCC('a', 'v', 'c', '1'), {64, 48}, "avc1"},
                      VideoTypeCase{FourCC('h', '2', '6', '3'), {176, 144}, "h263"},
                      VideoTypeCase{FourCC('h', '2', '6', '3'), {64, 48}, "jpeg"},  // not an H.263 size
                      VideoTypeCase{FourCC('m', 'j', 'p', 'b'), {64, 48}, "jpeg"},  // no encoder
                      VideoTypeCase{FourCC('W', 'R', 'L', 'E'), {64, 48}, "jpeg"}),
    [](const ::testing::TestParamInfo<VideoTypeCase>& info) {
      // The size goes into the name so that the two h263 cases, which differ only in size, get
      // distinct test names.
      return CodeName(info.param.type) + "_" + std::to_string(info.param.size.width) + "x" +
             std::to_string(info.param.size.height);
    });

struct SoundTypeCase {
  uint32_t type;
  uint32_t rate;
  uint16_t bits;
  const char* tag;
};

class MovieWriterSoundTypes : public ::testing::TestWithParam<SoundTypeCase> {};

TEST_P(MovieWriterSoundTypes, TypeAndRateAreKept) {
  const SoundTypeCase& c = GetParam();
  MovieWriterSettings s = Settings(10, FourCC('m', 'p', '4', 'v'), true);
  s.soundType = c.type;
  s.soundInput = {c.rate, 2, c.bits};
  fs::path path;
  // Only 16-bit input goes through the Write fixture. The 8-bit case is written by hand with its
  // own buffer.
  if (c.bits == 16) {
    Written w = Write(s, 1.0, "sound.mov");
    ASSERT_EQ(w.open, 0);
    ASSERT_EQ(w.finish, 0);
    path = w.path;
  } else {
    path = testenv::MakeTempDir("u8") / "u8.mov";
    s.path = path.string();
    MovieWriter writer;
    ASSERT_EQ(writer.Open(s), 0);
    // rate × 2 bytes is one second of two-channel 8-bit samples; 128 is the middle of the unsigned
    // range, that is silence. At 22050 Hz that is 44100 bytes.
    std::vector<uint8_t> pcm(c.rate * 2, 128);
    std::vector<uint8_t> p = Picture(s.size, 0);
    // Ten frames at 10 fps make one second of video to match the one second of sound.
    for (int i = 0; i < 10; ++i) ASSERT_EQ(writer.WriteVideo(p.data(), 176, 144, 176 * 4), 0);
    ASSERT_EQ(writer.WriteSound(pcm.data(), pcm.size()), 0);
    ASSERT_EQ(writer.Finish(), 0);
  }
  mediatools::ProbeResult probe(path);
  EXPECT_EQ(probe.Stream("audio", "codec_tag_string"), c.tag);
  EXPECT_EQ(probe.Stream("audio", "sample_rate"), std::to_string(c.rate));
  EXPECT_EQ(probe.Stream("audio", "channels"), "2");
  EXPECT_NEAR(Seconds(probe.Stream("audio", "duration")), 1.0, 0.1);
  EXPECT_EQ(mediatools::DecodeErrors(path), "");
}

INSTANTIATE_TEST_SUITE_P(
    Types, MovieWriterSoundTypes,
    ::testing::Values(
        // Rates above 65535 Hz need the newer sound description.
        SoundTypeCase{FourCC('t', 'w', 'o', 's'), 96000, 16, "lpcm"},
        SoundTypeCase{FourCC('N', 'O', 'N', 'E'), 88200, 16, "lpcm"},
        SoundTypeCase{FourCC('N', 'O', 'N', 'E'), 32000, 16, "twos"},
        SoundTypeCase{FourCC('N', 'O', 'N', 'E'), 22050, 8, "raw "},
        SoundTypeCase{FourCC('i', 'n', '2', '4'), 48000, 16, "in24"},
        SoundTypeCase{FourCC('f', 'l', '3', '2'), 44100, 16, "fl32"},
        SoundTypeCase{FourCC('i', 'm', 'a', '4'), 44100, 16, "ima4"},
        SoundTypeCase{FourCC('u', 'l', 'a', 'w'), 8000, 16, "ulaw"},
        SoundTypeCase{FourCC('m', 'p', '4', 'a'), 48000, 16, "mp4a"},
        SoundTypeCase{FourCC('M', 'A', 'C', '3'), 44100, 16, "sowt"}),  // cannot be written
    [](const ::testing::TestParamInfo<SoundTypeCase>& info) {
      // The rate is part of the name because 'NONE' appears three times with different rates.
      return CodeName(info.param.type) + "_" + std::to_string(info.param.rate) + "Hz_" +
             std::to_string(info.param.bits) + "bit";
    });

TEST(MovieWriter, NoSoundMeansNoSoundTrack) {
  MovieWriterSettings s = Settings(15, FourCC('m', 'p', '4', 'v'), true);
  fs::path path = testenv::MakeTempDir("silent") / "silent.mov";
  s.path = path.string();
  MovieWriter writer;
  ASSERT_EQ(writer.Open(s), 0);
  // Sound is enabled in the settings, but nothing is ever passed to WriteSound. The probe below
  // shows that Finish then leaves the sound track out entirely.
  EXPECT_TRUE(writer.HasSound());
  std::vector<uint8_t> p = Picture(s.size, 0);
  for (int i = 0; i < 15; ++i) ASSERT_EQ(writer.WriteVideo(p.data(), 176, 144, 176 * 4), 0);
  // 15 frames at 15 fps make exactly 1000 ms.
  EXPECT_EQ(writer.VideoTimeMs(), 1000);
  ASSERT_EQ(writer.Finish(), 0);
  mediatools::ProbeResult probe(path);
  EXPECT_EQ(probe.StreamCount(), 1);
  EXPECT_EQ(probe.StreamOf("video"), 0);
}

TEST(MovieWriter, QualityRaisesTheSize) {
  // Starting at 0 means the first quality only has to produce a non-empty file. Each later one
  // must be strictly larger than the one before.
  uintmax_t last = 0;
  for (int quality : {0, 50, 100}) {
    MovieWriterSettings s = Settings(10, FourCC('m', 'p', '4', 'v'), false);
    s.quality = quality;
    s.size = {320, 240};
    Written w = Write(s, 1.0, "q.mov");
    ASSERT_EQ(w.finish, 0);
    // A picture with detail, so the quantiser matters.
    uintmax_t size = fs::file_size(w.path);
    EXPECT_GT(size, last) << quality;
    last = size;
  }
}

// Flat 4:2:0 pictures of R, G, B = 200, 100, 50 (video range: Y 123, Cb 91,
// Cr 175) come out as that colour whatever form the encoder takes.
TEST(MovieWriter, TakesPlanarPictures) {
  struct Case {
    uint32_t type;
    Size picture;
    const char* how;
  } cases[] = {
      {FourCC('m', 'p', '4', 'v'), {176, 144}, "as they are"},
      {FourCC('m', 'p', '4', 'v'), {88, 72}, "scaled"},
      {FourCC('j', 'p', 'e', 'g'), {176, 144}, "to full range"},
      {FourCC('p', 'n', 'g', ' '), {176, 144}, "to R, G, B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    MovieWriterSettings s = Settings(10, c.type, false);
    fs::path path = testenv::MakeTempDir("planar") / "planar.mov";
    s.path = path.string();
    MovieWriter writer;
    ASSERT_EQ(writer.Open(s), 0);
    // Chroma planes round up for odd sizes; the 88 × 72 case gives 44 × 36.
    const int32_t cw = (c.picture.width + 1) / 2, ch = (c.picture.height + 1) / 2;
    std::vector<uint8_t> y(size_t(c.picture.width) * size_t(c.picture.height), 123);
    std::vector<uint8_t> cb(size_t(cw) * size_t(ch), 91), cr(size_t(cw) * size_t(ch), 175);
    Yuv420View view;
    view.planes[0] = y.data(), view.planes[1] = cb.data(), view.planes[2] = cr.data();
    view.rowBytes[0] = c.picture.width, view.rowBytes[1] = view.rowBytes[2] = cw;
    view.size = c.picture;
    for (int i = 0; i < 5; ++i) ASSERT_EQ(writer.WriteVideoYuv420(view), 0);
    // A view with no Cr plane must be refused with -1 without spoiling the writer: Finish still
    // succeeds and the movie still decodes.
    Yuv420View missing = view;
    missing.planes[2] = nullptr;
    EXPECT_EQ(writer.WriteVideoYuv420(missing), -1);
    ASSERT_EQ(writer.Finish(), 0);
    EXPECT_EQ(mediatools::DecodeErrors(path), "");
    Movie m;
    ASSERT_EQ(m.Open(path.string()), 0);
    Frame f;
    ASSERT_EQ(m.FrameAt(200, f), 0);
    // Reads the pixel at row 72, column 88 at four bytes per pixel. The first byte is skipped and
    // the next three are compared with R, G, B, allowing 6 for rounding.
    const uint8_t* p = f.Row(72) + 88 * 4;
    EXPECT_NEAR(p[1], 200, 6);
    EXPECT_NEAR(p[2], 100, 6);
    EXPECT_NEAR(p[3], 50, 6);
  }
}

// Pictures in rows that end where their memory does, as an offscreen
// world's last row may: the page after them cannot be read, and every form
// the encoders take reads none of it (swscale's A, R, G, B to packed RGB
// reads each row one byte late, the last byte past the row). The lossless
// ones keep the picture exactly, its last rows too.
TEST(MovieWriter, ReadsNothingPastTheCallersRows) {
  // Maps whole pages plus one extra page, makes that last page unreadable, and places data so its
  // final byte sits just before it. Any read past the caller's rows then faults and crashes the
  // test.
  struct Rows {
    explicit Rows(size_t bytes) {
      const size_t page = size_t(sysconf(_SC_PAGESIZE));
      // Example with 4096-byte pages: 12288 bytes of A, R, G, B give a span of 16384 and data at
      // the start of the mapping. The 4608 planar bytes give a span of 12288 and data at base +
      // 3584.
      span = (bytes + page - 1) / page * page + page;
      base = static_cast<uint8_t*>(mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
      // Without the mapping or the unreadable page the test would guard nothing, so it stops at
      // once.
      if (base == MAP_FAILED || mprotect(base + span - page, page, PROT_NONE) != 0) std::abort();
      data = base + span - page - bytes;
    }
    // Unmaps the full span, the unreadable page included.
    ~Rows() { munmap(base, span); }
    uint8_t* base;
    size_t span;
    uint8_t* data;
  };
  const Size size{64, 48};
  const std::vector<uint8_t> argb = Picture(size, 3);
  Rows packed(argb.size());
  std::memcpy(packed.data, argb.data(), argb.size());
  // 64 × 48 gives 3072 luma bytes and 768 bytes for each 32 × 24 chroma plane.
  const size_t luma = size_t(size.width) * size_t(size.height), chroma = luma / 4;
  Rows planar(luma + 2 * chroma);
  // The byte pattern wraps modulo 256, so neighbouring samples differ.
  for (size_t i = 0; i < luma + 2 * chroma; ++i) planar.data[i] = uint8_t(i * 7);
  Yuv420View view;
  view.planes[0] = planar.data, view.planes[1] = planar.data + luma, view.planes[2] = planar.data + luma + chroma;
  // Row strides equal the row widths with no padding, so the last Cr row ends exactly at the
  // unreadable page.
  view.rowBytes[0] = size.width, view.rowBytes[1] = view.rowBytes[2] = size.width / 2;
  view.size = size;
  for (uint32_t type : {FourCC('r', 'a', 'w', ' '), FourCC('p', 'n', 'g', ' '), FourCC('t', 'i', 'f', 'f'),
                        FourCC('r', 'l', 'e', ' '), FourCC('r', 'p', 'z', 'a'), FourCC('t', 'g', 'a', ' '),
                        FourCC('s', 'm', 'c', ' '), FourCC('m', 'p', '4', 'v'), FourCC('j', 'p', 'e', 'g')}) {
    for (bool yuv : {false, true}) {
      SCOPED_TRACE(CodeName(type) + (yuv ? " from 4:2:0" : " from A, R, G, B"));
      MovieWriterSettings s = Settings(10, type, false);
      s.size = size;
      const fs::path path = testenv::MakeTempDir("rows") / "rows.mov";
      s.path = path.string();
      MovieWriter writer;
      ASSERT_EQ(writer.Open(s), 0);
      // Three frames from the same buffers. A read past the end would fault on the first one.
      for (int i = 0; i < 3; ++i)
        ASSERT_EQ(yuv ? writer.WriteVideoYuv420(view) : writer.WriteVideo(packed.data, size.width, size.height,
                                                                           size.width * 4),
                  0);
      ASSERT_EQ(writer.Finish(), 0);
      Movie m;
      ASSERT_EQ(m.Open(path.string()), 0);
      Frame f;
      ASSERT_EQ(m.FrameAt(0, f), 0);
      const bool lossless = type == FourCC('r', 'a', 'w', ' ') || type == FourCC('p', 'n', 'g', ' ') ||
                            type == FourCC('t', 'i', 'f', 'f') || type == FourCC('r', 'l', 'e', ' ');
      // Lossy types and 4:2:0 input only need to write and decode without faulting. Lossless types
      // fed A, R, G, B must return every row byte for byte, the last rows included.
      if (!lossless || yuv) continue;
      size_t differ = 0;
      for (int y = 0; y < size.height; ++y)
        differ += std::memcmp(f.Row(y), argb.data() + size_t(y) * size_t(size.width) * 4, size_t(size.width) * 4) != 0;
      EXPECT_EQ(differ, 0u) << "rows not as written";
    }
  }
}

TEST(MovieWriter, FailuresAreReported) {
  MovieWriterSettings s = Settings(10, FourCC('m', 'p', '4', 'v'), true);
  fs::path dir = testenv::MakeTempDir("fail");
  s.path = (dir / "missing" / "a.mov").string();
  MovieWriter writer;
  // The parent directory does not exist, so Open fails.
  EXPECT_EQ(writer.Open(s), -1);
  EXPECT_FALSE(writer.LastError().empty());
  // After a failed Open, writes and Finish keep failing with -1, even with a null picture, and no
  // file is left behind.
  EXPECT_EQ(writer.WriteVideo(nullptr, 1, 1, 4), -1);
  EXPECT_EQ(writer.Finish(), -1);
  EXPECT_FALSE(fs::exists(s.path));

  // A track that cannot be made is left out; the movie goes on without it.
  MovieWriterSettings noVideo = Settings(10, FourCC('m', 'p', '4', 'v'), true);
  // A 0 × 0 size makes the video track fail. Open still returns 0, and the movie holds only sound.
  noVideo.size = {0, 0};
  noVideo.path = (dir / "sound-only.mov").string();
  MovieWriter soundOnly;
  ASSERT_EQ(soundOnly.Open(noVideo), 0);
  EXPECT_TRUE(soundOnly.VideoTrackFailed());
  std::vector<uint8_t> tone = Tone(noVideo.soundInput, 0.5);
  EXPECT_EQ(soundOnly.WriteSound(tone.data(), tone.size()), 0);
  // Half a second of tone is counted as 500 ms even with no video track.
  EXPECT_EQ(soundOnly.SoundTimeMs(), 500);
  EXPECT_EQ(soundOnly.Finish(), 0);
  EXPECT_EQ(mediatools::StreamCount(noVideo.path), 1);
}

}  // namespace
