#pragma once
// Recordings for the tests of recording and recovery: written as a
// recording gets its pictures and sound, their fragments as a finish or a
// kill leaves them, and what the files say of themselves.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "MediaTools.h"
#include "MovieHeader.h"
#include "recording/PlainIndex.h"
#include "WriterFixtures.h"
#include "media/MovieRecovery.h"
#include "media/PlainMovie.h"

namespace writertest {

inline double Seconds(const std::string& text) { return text.empty() ? -1 : std::stod(text); }

// Pictures and sound in turn, a frame and its sound at a time, as a
// recording gets them, until `seconds` are written or a write fails.
inline void WriteInTurn(MovieWriter& writer, const MovieWriterSettings& s, double seconds) {
  const int frames = int(std::llround(seconds * s.fps));
  const std::vector<uint8_t> tone = Tone(s.soundInput, seconds);
  const size_t perFrame = tone.size() / size_t(frames) / s.soundInput.BlockAlign() * s.soundInput.BlockAlign();
  for (int i = 0; i < frames; ++i) {
    const std::vector<uint8_t> p = Picture(s.size, i);
    if (writer.WriteVideo(p.data(), s.size.width, s.size.height, s.size.width * 4) != 0) return;
    if (s.sound && writer.WriteSound(tone.data() + size_t(i) * perFrame, perFrame) != 0) return;
  }
}

inline std::string Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Its header, read by the test's own box reader, says it is a plain movie of
// about `seconds`, picture and sound, with an index for all of it.
inline void ExpectPlainMovie(const fs::path& path, double seconds, double within) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  int64_t ownMs = -1;
  EXPECT_TRUE(fd >= 0 && IsWholePlainMovie(fd, &ownMs)) << path;
  if (fd >= 0) ::close(fd);
  EXPECT_NEAR(double(ownMs) / 1000, seconds, within) << path;
  const moviehead::Header h = moviehead::Read(path);
  ASSERT_TRUE(h.read) << path;
  EXPECT_FALSE(h.extends) << path;
  EXPECT_EQ(h.fragments, 0) << path;
  EXPECT_NEAR(h.Seconds(), seconds, within) << path;
  const moviehead::Track* video = h.Find("vide");
  ASSERT_TRUE(video) << path;
  EXPECT_EQ(video->timeScale, 600u);
  EXPECT_NEAR(video->Seconds(), seconds, within);
  EXPECT_EQ(video->sttsDuration, video->duration);
  EXPECT_GT(video->sttsSamples, 0u);
  EXPECT_EQ(video->stszSamples, video->sttsSamples);
  EXPECT_GT(video->chunks, 0u);
  if (const moviehead::Track* sound = h.Find("soun")) {
    // A fragment's sound may end a few of its packets before its pictures.
    EXPECT_NEAR(sound->SampleSeconds(), seconds, std::max(within, 0.1));
    EXPECT_GT(sound->chunks, 0u);
  }
}

inline double FormatSeconds(const fs::path& path) {
  return Seconds(mediatools::RunLine("ffprobe -v error -show_entries format=duration -of csv=p=0 " +
                                     mediatools::Quote(path)));
}

// The fragments of a recording being written, as a killed one leaves them;
// the recording is then finished under `path`.
inline std::string RecordingFragments(const fs::path& path, double seconds) {
  MovieWriterSettings s = Settings(15, FourCC('m', 'p', '4', 'v'), true);
  s.recording = true;
  s.path = path.string();
  MovieWriter writer;
  if (writer.Open(s) != 0) return {};
  WriteInTurn(writer, s, seconds);
  std::string bytes = Bytes(RecordingTemporaryPath(s.path));
  if (writer.Finish() != 0 || writer.FinishedPath() != s.path) return {};
  return bytes;
}

inline const fs::path& ExpectWritten(const fs::path& path) {
  EXPECT_TRUE(fs::is_regular_file(path)) << path;
  return path;
}

// The names in `folder`, sorted.
inline std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

inline MovieWriterSettings KilledSettings(const fs::path& path) {
  MovieWriterSettings s = Settings(15, FourCC('m', 'p', '4', 'v'), true);
  s.recording = true;
  s.path = path.string();
  s.encoderThreads = 1;  // the child starts no threads: a forked process should not
  return s;
}

struct TopBox {
  std::string type;
  size_t at, size;
};

// The top-level boxes of a file's bytes, as far as they are whole.
inline std::vector<TopBox> TopBoxes(const std::string& b) {
  std::vector<TopBox> found;
  moviehead::detail::Boxes(b, 0, b.size(), [&](const std::string& type, size_t body, size_t end) {
    const size_t at = body - (moviehead::detail::Be(b, body - 8, 4) == 1 ? 16 : 8);
    found.push_back({type, at, end - at});
  });
  return found;
}

inline void Put32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = char(v >> (24 - 8 * i));
}

// The fragments of a recording: its file cut after its last whole fragment,
// as the finish holds it before it writes the index.
inline std::string FinishedFragments(const fs::path& path, double seconds, const MovieWriterSettings& settings) {
  MovieWriterSettings s = settings;
  s.recording = true;
  s.path = path.string();
  std::string fragments;
  SetPlainMovieStepHook([&](PlainMovieStep step) {
    if (step == PlainMovieStep::kCut) fragments = Bytes(RecordingTemporaryPath(s.path));
  });
  {
    MovieWriter writer;
    if (writer.Open(s) == 0) {
      WriteInTurn(writer, s, seconds);
      writer.Finish();
    }
  }
  SetPlainMovieStepHook(nullptr);
  return fragments;
}

// A recording's bytes with the copy of its head the writer puts after the
// first fragment made unreadable as one (its name changed).
inline std::string WithoutHeadCopy(std::string bytes) {
  const size_t name = bytes.find("headcopy");
  if (name != std::string::npos) bytes.replace(name, 8, "notacopy");
  return bytes;
}

// The peak memory of this process, in kilobytes.

inline long PeakKilobytes() {
  rusage use{};
  ::getrusage(RUSAGE_SELF, &use);
  return use.ru_maxrss;
}

}  // namespace writertest
