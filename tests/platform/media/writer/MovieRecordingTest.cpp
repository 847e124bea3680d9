// Recordings: written as fragments under a hidden temporary name that takes
// the movie's name once finished, read as a plain movie is; what a recording
// killed part-way, or one whose disk filled up, leaves becomes a movie of its
// whole fragments, and a recording still being written is left alone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "MediaTools.h"
#include "WriterFixtures.h"
#include "media/Movie.h"
#include "media/MovieRecovery.h"

namespace {

using namespace writertest;

double Seconds(const std::string& text) { return text.empty() ? -1 : std::stod(text); }

// Pictures and sound in turn, a frame and its sound at a time, as a
// recording gets them, until `seconds` are written or a write fails.
void WriteInTurn(MovieWriter& writer, const MovieWriterSettings& s, double seconds) {
  const int frames = int(std::llround(seconds * s.fps));
  const std::vector<uint8_t> tone = Tone(s.soundInput, seconds);
  const size_t perFrame = tone.size() / size_t(frames) / s.soundInput.BlockAlign() * s.soundInput.BlockAlign();
  for (int i = 0; i < frames; ++i) {
    const std::vector<uint8_t> p = Picture(s.size, i);
    if (writer.WriteVideo(p.data(), s.size.width, s.size.height, s.size.width * 4) != 0) return;
    if (s.sound && writer.WriteSound(tone.data() + size_t(i) * perFrame, perFrame) != 0) return;
  }
}

std::string Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(MovieRecording, FinishedItTakesItsNameAndReadsAsAPlainMovieDoes) {
  MovieWriterSettings s = Settings(15, FourCC('m', 'p', '4', 'v'), true);
  const Written plain = Write(s, 3.0, "plain.mov");
  ASSERT_EQ(plain.finish, 0);

  const fs::path path = testenv::MakeTempDir("recording") / "recording.mov";
  const fs::path temporary = RecordingTemporaryPath(path.string());
  EXPECT_EQ(temporary, path.parent_path() / ".recording.mov.part");
  s.recording = true;
  s.path = path.string();
  {
    MovieWriter writer;
    ASSERT_EQ(writer.Open(s), 0);
    // Until it is finished the movie is not there under its name.
    EXPECT_TRUE(fs::exists(temporary));
    EXPECT_FALSE(fs::exists(path));
    WriteInTurn(writer, s, 3.0);
    ASSERT_EQ(writer.Finish(), 0) << writer.LastError();
  }
  EXPECT_FALSE(fs::exists(temporary));
  ASSERT_TRUE(fs::exists(path));

  mediatools::ProbeResult a(plain.path), b(path);
  for (const char* key : {"codec_tag_string", "time_base", "width", "duration"})
    EXPECT_EQ(b.Stream("video", key), a.Stream("video", key)) << key;
  for (const char* key : {"codec_tag_string", "sample_rate", "channels", "duration"})
    EXPECT_EQ(b.Stream("audio", key), a.Stream("audio", key)) << key;
  EXPECT_EQ(b.PtsSteps("video"), a.PtsSteps("video"));
  EXPECT_EQ(b.Stream("video", "duration_ts"), a.Stream("video", "duration_ts"));
  EXPECT_EQ(mediatools::DecodeErrors(path), "");

  // What the album, the player and the movie editor read: length,
  // description, frames at times asked in any order, the sound.
  Movie m1, m2;
  ASSERT_EQ(m1.Open(plain.path.string()), 0);
  ASSERT_EQ(m2.Open(path.string()), 0);
  EXPECT_EQ(m2.Duration(), m1.Duration());
  EXPECT_EQ(m2.Duration(), 1800);
  VideoDescription v1, v2;
  ASSERT_TRUE(m1.DescribeVideo(&v1));
  ASSERT_TRUE(m2.DescribeVideo(&v2));
  EXPECT_EQ(v2.frameCount, 45);
  EXPECT_EQ(v2.frameCount, v1.frameCount);
  EXPECT_EQ(v2.dataSize, v1.dataSize);
  EXPECT_DOUBLE_EQ(v2.frameRate, v1.frameRate);
  for (int64_t t : {900, 300, 1500, 0, 1790, 640}) {
    Frame f1, f2;
    ASSERT_EQ(m1.FrameAt(t, f1), 0) << t;
    ASSERT_EQ(m2.FrameAt(t, f2), 0) << t;
    ASSERT_EQ(f2.height, f1.height);
    bool same = true;
    for (int32_t y = 0; y < f1.height && same; ++y)
      same = std::memcmp(f1.Row(y), f2.Row(y), size_t(f1.width) * 4) == 0;
    EXPECT_TRUE(same) << "the frame at " << t;
  }
  std::vector<uint8_t> s1, s2;
  ASSERT_EQ(m1.SeekSound(1200), 0);
  ASSERT_EQ(m2.SeekSound(1200), 0);
  EXPECT_EQ(m2.ReadSound(4410, s2), m1.ReadSound(4410, s1));
  EXPECT_EQ(s2, s1);
}

// For real: a child process records and is killed with SIGKILL part-way.
TEST(MovieRecording, AKilledRecordingBecomesAMovieOfItsWholeFragments) {
  const fs::path folder = testenv::MakeTempDir("killed");
  const fs::path path = folder / "cut.mov";
  MovieWriterSettings s = Settings(15, FourCC('m', 'p', '4', 'v'), true);
  s.recording = true;
  s.path = path.string();
  s.encoderThreads = 1;  // the child starts no threads: a forked process should not
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    MovieWriter writer;
    if (writer.Open(s) != 0) ::_exit(2);
    WriteInTurn(writer, s, 3.0);
    ::raise(SIGKILL);
    ::_exit(3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
  // Nothing under the movie's name: no half file shows as a movie.
  EXPECT_FALSE(fs::exists(path));
  const fs::path temporary = RecordingTemporaryPath(path.string());
  ASSERT_TRUE(fs::exists(temporary));

  const std::vector<RecoveredRecording> found = RecoverRecordings(folder.string());
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].temporary, temporary.string());
  ASSERT_EQ(found[0].movie, path.string());
  EXPECT_FALSE(fs::exists(temporary));
  // At most the last half second, which was still being gathered, is gone.
  EXPECT_GE(found[0].durationMs, 2400);
  EXPECT_LE(found[0].durationMs, 3000);
  mediatools::ProbeResult probe(path);
  EXPECT_GE(Seconds(probe.Stream("video", "duration")), 2.4);
  EXPECT_EQ(probe.Stream("audio", "codec_tag_string"), "sowt");
  EXPECT_EQ(mediatools::DecodeErrors(path), "");
  EXPECT_TRUE(RecoverRecordings(folder.string()).empty());

  // Cut inside a fragment's data (the disk had only part of it): the
  // fragments before it are kept, the rest goes.
  const std::string whole = Bytes(path);
  const fs::path second = folder / "second.mov";
  const fs::path cut = RecordingTemporaryPath(second.string());
  std::ofstream(cut, std::ios::binary).write(whole.data(), std::streamsize(whole.size() - 3000));
  const int fd = ::open(cut.c_str(), O_RDONLY | O_CLOEXEC);
  int64_t fragments = 0;
  const int64_t kept = WholeFragmentsLength(fd, &fragments);
  ::close(fd);
  EXPECT_GT(fragments, 3);
  EXPECT_LT(kept, int64_t(whole.size()) - 3000);
  const std::vector<RecoveredRecording> again = RecoverRecordings(folder.string());
  ASSERT_EQ(again.size(), 1u);
  ASSERT_EQ(again[0].movie, second.string());
  EXPECT_EQ(int64_t(fs::file_size(second)), kept);
  EXPECT_LT(again[0].durationMs, found[0].durationMs);
  EXPECT_EQ(mediatools::DecodeErrors(second), "");
}

// The disk fills up (a file size limit, as the kernel sets it) part-way:
// the writes fail from then on, and what was whole before stays a movie.
TEST(MovieRecording, AFullDiskKeepsTheWholeFragmentsAndACreateThatFailsLeavesNothing) {
  const fs::path folder = testenv::MakeTempDir("full");
  MovieWriterSettings s = Settings(15, FourCC('m', 'p', '4', 'v'), true);
  s.recording = true;
  s.size = {320, 240};
  s.path = (folder / "full.mov").string();
  MovieWriterSettings tiny = s;
  tiny.path = (folder / "tiny.mov").string();

  std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit small = old;
  small.rlim_cur = 200 * 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  int finished = 0;
  {
    MovieWriter writer;
    ASSERT_EQ(writer.Open(s), 0);
    WriteInTurn(writer, s, 6.0);
    finished = writer.Finish();
  }
  // Not even the start of the file fits.
  small.rlim_cur = 16;
  ::setrlimit(RLIMIT_FSIZE, &small);
  int opened = 0;
  {
    MovieWriter writer;
    opened = writer.Open(tiny);
  }
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, SIG_DFL);

  EXPECT_EQ(finished, -1);
  EXPECT_FALSE(fs::exists(RecordingTemporaryPath(s.path)));
  ASSERT_TRUE(fs::exists(s.path));
  EXPECT_LE(fs::file_size(s.path), 200u * 1024);
  const double seconds = Seconds(mediatools::ProbeResult(s.path).Stream("video", "duration"));
  EXPECT_GT(seconds, 0.4);
  EXPECT_LT(seconds, 6.0);
  EXPECT_EQ(mediatools::DecodeErrors(s.path), "");

  EXPECT_EQ(opened, -1);
  EXPECT_FALSE(fs::exists(tiny.path));
  EXPECT_FALSE(fs::exists(RecordingTemporaryPath(tiny.path)));
}

TEST(MovieRecording, RecoveryLeavesLiveRecordingsAloneAndTakesNoNameInUse) {
  const fs::path folder = testenv::MakeTempDir("live");
  MovieWriterSettings s = Settings(10, FourCC('m', 'j', 'p', 'a'), false);
  s.recording = true;
  s.path = (folder / "live.mov").string();
  MovieWriter writer;
  ASSERT_EQ(writer.Open(s), 0);
  WriteInTurn(writer, s, 1.0);
  // Being written: left as it is, and no second recording takes its file.
  EXPECT_TRUE(RecoverRecordings(folder.string()).empty());
  EXPECT_TRUE(fs::exists(RecordingTemporaryPath(s.path)));
  MovieWriter second;
  EXPECT_EQ(second.Open(s), -1);
  ASSERT_EQ(writer.Finish(), 0);
  EXPECT_GT(Seconds(mediatools::ProbeResult(s.path).Stream("video", "duration")), 0.9);

  // A leftover whose movie's name is taken gets the next free one; one with
  // no whole fragment (killed before its first) is removed.
  const std::string whole = Bytes(s.path);
  std::ofstream(RecordingTemporaryPath(s.path), std::ios::binary).write(whole.data(), std::streamsize(whole.size()));
  std::ofstream(folder / "live (2).mov") << "someone else's";
  const fs::path empty = RecordingTemporaryPath((folder / "empty.mov").string());
  std::ofstream(empty, std::ios::binary).write(whole.data(), 1200);
  std::vector<RecoveredRecording> found = RecoverRecordings(folder.string());
  ASSERT_EQ(found.size(), 2u);
  std::sort(found.begin(), found.end(), [](const auto& x, const auto& y) { return x.temporary < y.temporary; });
  EXPECT_EQ(found[0].temporary, empty.string());
  EXPECT_EQ(found[0].movie, "");
  EXPECT_FALSE(fs::exists(empty));
  EXPECT_EQ(found[1].movie, (folder / "live (3).mov").string());
  EXPECT_EQ(Bytes(found[1].movie), whole);
  EXPECT_EQ(Bytes(s.path), whole);
}

}  // namespace
