// Recordings: written as fragments under a hidden temporary name; once
// finished, the same file made a plain movie (one index, its length in its
// header) under the movie's name that reads as a written one does. What a
// recording killed part-way (also in its finish), or one whose disk filled
// up, leaves becomes a plain movie of its whole fragments, in place; a
// recording still being written, a file linked elsewhere and a file not made
// by the writer are left alone, and no movie takes the name of another file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "MediaTools.h"
#include "MovieHeader.h"
#include "recording/PlainIndex.h"
#include "RecordingFixtures.h"
#include "SmallDisk.h"
#include "WriterFixtures.h"
#include "media/Movie.h"
#include "media/MovieRecovery.h"
#include "media/PlainMovie.h"

namespace {

using namespace writertest;

ino_t Inode(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// What exiftool, which reads a movie's length from its header alone, says;
// empty when it is not installed.
std::string ExifDuration(const fs::path& path) {
  if (mediatools::RunLine("command -v exiftool").empty()) return {};
  return mediatools::RunLine("exiftool -s3 -Duration " + mediatools::Quote(path));
}

TEST(MovieRecording, FinishedItIsAPlainMovieUnderItsNameThatReadsAsAWrittenOneDoes) {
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
    const ino_t recording = Inode(temporary);
    ASSERT_EQ(writer.Finish(), 0) << writer.LastError();
    EXPECT_EQ(writer.FinishedPath(), path.string());
    EXPECT_FALSE(writer.KeptAsWritten());
    // Nothing copied: the recording's own file is the movie.
    EXPECT_EQ(Inode(path), recording);
  }
  EXPECT_EQ(Names(path.parent_path()), std::vector<std::string>{"recording.mov"});
  ExpectPlainMovie(path, 3.0, 0.01);
  const moviehead::Header header = moviehead::Read(path);
  EXPECT_EQ(header.Find("vide")->sttsSamples, 45u);
  const std::string exif = ExifDuration(path);
  if (!exif.empty()) {
    EXPECT_EQ(exif, "3.00 s");
  }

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

// A child process records `seconds` and is killed with SIGKILL, in the
// recording or, with `step`, at that step of its finish.
void RecordAndKill(const MovieWriterSettings& s, double seconds, const PlainMovieStep* step = nullptr) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    MovieWriter writer;
    if (writer.Open(s) != 0) ::_exit(2);
    WriteInTurn(writer, s, seconds);
    if (step) {
      SetPlainMovieStepHook([at = *step](PlainMovieStep reached) {
        if (reached == at) ::raise(SIGKILL);
      });
      writer.Finish();
    }
    ::raise(SIGKILL);
    ::_exit(3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
}

// For real: a child process records and is killed with SIGKILL part-way.
TEST(MovieRecording, AKilledRecordingBecomesAPlainMovieOfItsWholeFragments) {
  const fs::path folder = testenv::MakeTempDir("killed");
  const fs::path path = folder / "cut.mov";
  RecordAndKill(KilledSettings(path), 3.0);
  // Nothing under the movie's name: no half file shows as a movie.
  EXPECT_FALSE(fs::exists(path));
  const fs::path temporary = RecordingTemporaryPath(path.string());
  ASSERT_TRUE(fs::exists(temporary));
  const std::string left = Bytes(temporary);

  const std::vector<RecoveredRecording> found = RecoverRecordings(folder.string());
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].temporary, temporary.string());
  ASSERT_EQ(found[0].movie, path.string());
  EXPECT_EQ(Names(folder), std::vector<std::string>{"cut.mov"});
  // At most the last half second, which was still being gathered, is gone.
  EXPECT_GE(found[0].durationMs, 2400);
  EXPECT_LE(found[0].durationMs, 3000);
  ExpectPlainMovie(path, double(found[0].durationMs) / 1000, 0.05);
  mediatools::ProbeResult probe(path);
  EXPECT_GE(Seconds(probe.Stream("video", "duration")), 2.4);
  EXPECT_EQ(probe.Stream("audio", "codec_tag_string"), "sowt");
  EXPECT_EQ(mediatools::DecodeErrors(path), "");
  EXPECT_TRUE(RecoverRecordings(folder.string()).empty());

  // Cut inside a fragment's data (the disk had only part of it): the
  // fragments before it are kept, the rest goes.
  const fs::path second = folder / "second.mov";
  const fs::path cut = RecordingTemporaryPath(second.string());
  std::ofstream(cut, std::ios::binary).write(left.data(), std::streamsize(left.size() - 3000));
  const int fd = ::open(cut.c_str(), O_RDONLY | O_CLOEXEC);
  int64_t fragments = 0;
  const int64_t kept = WholeFragmentsLength(fd, &fragments);
  ::close(fd);
  EXPECT_GT(fragments, 3);
  EXPECT_LT(kept, int64_t(left.size()) - 3000);
  const std::vector<RecoveredRecording> again = RecoverRecordings(folder.string());
  ASSERT_EQ(again.size(), 1u);
  ASSERT_EQ(again[0].movie, second.string());
  EXPECT_LT(again[0].durationMs, found[0].durationMs);
  ExpectPlainMovie(second, double(again[0].durationMs) / 1000, 0.05);
  EXPECT_EQ(mediatools::DecodeErrors(second), "");
}

// The figures a user's tools give: a 20 s recording finished, and one killed
// 10 s in and recovered, say their length in their headers, and ffprobe,
// which also reads fragments, agrees.
TEST(MovieRecording, TheHeadersOfAFinishedAndOfARecoveredRecordingGiveTheirLength) {
  const fs::path folder = testenv::MakeTempDir("length");
  MovieWriterSettings s = KilledSettings(folder / "twenty.mov");
  {
    MovieWriter writer;
    ASSERT_EQ(writer.Open(s), 0);
    WriteInTurn(writer, s, 20.0);
    ASSERT_EQ(writer.Finish(), 0) << writer.LastError();
  }
  const fs::path killed = folder / "ten.mov";
  RecordAndKill(KilledSettings(killed), 10.0);
  ASSERT_EQ(RecoverRecordings(folder.string()).size(), 1u);
  for (const auto& [path, seconds] : {std::pair{fs::path(s.path), 20.0}, {killed, 10.0}}) {
    const moviehead::Header h = moviehead::Read(path);
    const double probed = FormatSeconds(path);
    std::printf("%s: header %.3f s (picture %.3f s, sound %.3f s), ffprobe %.3f s\n", path.filename().c_str(),
                h.Seconds(), h.Find("vide") ? h.Find("vide")->Seconds() : -1,
                h.Find("soun") ? h.Find("soun")->SampleSeconds() : -1, probed);
    ExpectPlainMovie(path, seconds, 0.5);
    EXPECT_NEAR(probed, h.Seconds(), 0.05) << path;
  }
}

// Killed at each step of the finish: cut after its last fragment, half its
// index written, all of it, its header made a plain movie's. At each the file
// is a whole movie of all three seconds; recovery makes it the plain movie,
// in place, and leaves nothing else.
TEST(MovieRecording, AKillDuringTheFinishLosesNothing) {
  for (const PlainMovieStep step : {PlainMovieStep::kCut, PlainMovieStep::kIndexing, PlainMovieStep::kIndexed,
                                    PlainMovieStep::kPlainInPlace}) {
    SCOPED_TRACE(int(step));
    const fs::path folder = testenv::MakeTempDir("finish");
    const fs::path path = folder / "end.mov";
    RecordAndKill(KilledSettings(path), 3.0, &step);
    EXPECT_FALSE(fs::exists(path));
    const fs::path temporary = RecordingTemporaryPath(path.string());
    EXPECT_EQ(Names(folder), std::vector<std::string>{temporary.filename().string()});
    EXPECT_NEAR(FormatSeconds(temporary), 3.0, 0.01);
    EXPECT_EQ(mediatools::DecodeErrors(temporary), "");
    const ino_t left = Inode(temporary);
    const std::vector<RecoveredRecording> found = RecoverRecordings(folder.string());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].movie, path.string());
    EXPECT_EQ(found[0].why, "");
    EXPECT_EQ(Names(folder), std::vector<std::string>{"end.mov"});
    EXPECT_EQ(Inode(path), left);
    EXPECT_EQ(found[0].durationMs, 3000);
    ExpectPlainMovie(path, 3.0, 0.01);
    EXPECT_EQ(mediatools::DecodeErrors(path), "");
  }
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
    // The limit refused the writes: the disk had room.
    EXPECT_FALSE(writer.OutOfRoom()) << writer.LastError();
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
  // Its writer's lock is on its bytes too, which a network file system
  // shows another machine.
  EXPECT_TRUE(RecoverRecordings(folder.string()).empty());
  const int probe = ::open(RecordingTemporaryPath(s.path).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(probe, 0);
  struct flock held {};
  held.l_type = F_RDLCK;
  ASSERT_EQ(::fcntl(probe, F_OFD_GETLK, &held), 0);
  EXPECT_EQ(held.l_type, F_WRLCK) << "no lock on its bytes";
  ::close(probe);
  const std::string fragments = Bytes(RecordingTemporaryPath(s.path));
  EXPECT_FALSE(fragments.empty());
  MovieWriter second;
  EXPECT_EQ(second.Open(s), -1);
  ASSERT_EQ(writer.Finish(), 0);
  EXPECT_GT(Seconds(mediatools::ProbeResult(s.path).Stream("video", "duration")), 0.9);

  // A leftover whose movie's name is taken gets the next free one; one that
  // ends within its first fragment's header (killed as it wrote it) is
  // longer than the writer's head: kept as it is, and named.
  const std::string finished = Bytes(s.path);
  testenv::WriteFile(RecordingTemporaryPath(s.path), fragments);
  testenv::WriteFile(folder / "live (2).mov", "someone else's");
  const fs::path empty = RecordingTemporaryPath((folder / "empty.mov").string());
  ASSERT_NE(fragments.find("moof"), std::string::npos);
  testenv::WriteFile(empty, fragments.substr(0, fragments.find("moof") + 40));
  std::vector<RecoveredRecording> found = RecoverRecordings(folder.string());
  ASSERT_EQ(found.size(), 2u);
  std::sort(found.begin(), found.end(), [](const auto& x, const auto& y) { return x.temporary < y.temporary; });
  EXPECT_EQ(found[0].temporary, empty.string());
  EXPECT_EQ(found[0].movie, "");
  EXPECT_FALSE(found[0].removed);
  EXPECT_TRUE(found[0].lasting);
  EXPECT_EQ(found[0].why, "not one of its fragments was written whole");
  EXPECT_EQ(Bytes(empty), fragments.substr(0, fragments.find("moof") + 40));
  EXPECT_EQ(found[1].movie, (folder / "live (3).mov").string());
  // The fragments that were whole while it was written.
  EXPECT_GE(found[1].durationMs, 500);
  ExpectPlainMovie(found[1].movie, double(found[1].durationMs) / 1000, 0.01);
  EXPECT_EQ(mediatools::ProbeResult(found[1].movie).Stream("video", "codec_tag_string"), "mjpa");
  EXPECT_EQ(Bytes(s.path), finished);
  EXPECT_EQ(Bytes(folder / "live (2).mov"), "someone else's");
}

// A recovery beside (another folder choice, a start) may hold a recording's
// new file for a moment before the writer locks it: the writer waits for it
// and records locked, so no later recovery takes the live file.
TEST(MovieRecording, ARecordingMadeWhileARecoveryHoldsItsNewFileIsLockedOnceOpen) {
  const fs::path folder = testenv::MakeTempDir("held");
  MovieWriterSettings s = Settings(10, FourCC('m', 'j', 'p', 'a'), false);
  s.recording = true;
  s.path = (folder / "held.mov").string();
  const std::string temporary = RecordingTemporaryPath(s.path);
  std::thread letGo;
  SetPlainMovieStepHook([&](PlainMovieStep step) {
    if (step != PlainMovieStep::kCreated) return;
    const int held = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    // Let go once the writer waits for it, as a recovery does once it sees
    // the file is no movie yet.
    letGo = std::thread([held] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      ::close(held);
    });
  });
  MovieWriter writer;
  const int opened = writer.Open(s);
  SetPlainMovieStepHook(nullptr);
  if (letGo.joinable()) letGo.join();
  ASSERT_EQ(opened, 0);
  WriteInTurn(writer, s, 1.0);
  const int probe = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(probe, 0);
  EXPECT_NE(::flock(probe, LOCK_EX | LOCK_NB), 0) << "the recording is written unlocked";
  ::close(probe);
  EXPECT_TRUE(RecoverRecordings(folder.string()).empty());
  ASSERT_EQ(writer.Finish(), 0);
  EXPECT_EQ(writer.FinishedPath(), s.path);
}

// A file takes the movie's name while it is recorded: the finished movie
// takes the next free name and says so; the file is left as it was.
TEST(MovieRecording, TheFinishTakesNoNameAFileTookMeanwhile) {
  const fs::path folder = testenv::MakeTempDir("taken");
  MovieWriterSettings s = Settings(10, FourCC('m', 'p', '4', 'v'), true);
  s.recording = true;
  s.path = (folder / "taken.mov").string();
  MovieWriter writer;
  ASSERT_EQ(writer.Open(s), 0);
  WriteInTurn(writer, s, 1.0);
  testenv::WriteFile(s.path, "came meanwhile");
  ASSERT_EQ(writer.Finish(), 0) << writer.LastError();
  EXPECT_EQ(writer.FinishedPath(), (folder / "taken (2).mov").string());
  EXPECT_EQ(Bytes(s.path), "came meanwhile");
  ExpectPlainMovie(writer.FinishedPath(), 1.0, 0.01);
  EXPECT_EQ(Names(folder), (std::vector<std::string>{"taken (2).mov", "taken.mov"}));
}

// Recovery touches only a recording's own files: a hidden ".part" that is a
// second link to a movie kept elsewhere (fragments, or the plain movie a
// finish makes) is copied, and the movie elsewhere keeps every byte; files
// of other programs (a download, notes, a folder, a link) that end in
// ".part" are left as they are, those under a recording's name named.
TEST(MovieRecording, RecoveryLeavesLinkedFilesAndFilesNotOfARecordingAsTheyAre) {
  const fs::path folder = testenv::MakeTempDir("own");
  const fs::path made = testenv::MakeTempDir("made") / "made.mov";
  const std::string fragments = RecordingFragments(made, 2.0);
  ASSERT_FALSE(fragments.empty());
  const std::string plain = Bytes(ExpectWritten(made));
  const fs::path elsewhere = testenv::MakeTempDir("elsewhere");
  // The fragments with the last one cut short, as a killed recording leaves them.
  const std::vector<std::pair<std::string, std::string>> linked = {
      {"linked", fragments.substr(0, fragments.size() - 3000)}, {"finished", plain}};
  for (const auto& [name, bytes] : linked) {
    testenv::WriteFile(elsewhere / (name + ".mov"), bytes);
    ASSERT_EQ(::link((elsewhere / (name + ".mov")).c_str(), (folder / ("." + name + ".mov.part")).c_str()), 0);
  }
  const std::vector<std::pair<std::string, std::string>> others = {
      {".notes.txt.part", fragments},
      {".notes.mov.part", "not a movie at all"},
      // Another program's file type, its movie box right after it, no copy
      // of the writer's head.
      {".download.mov.part", std::string("\0\0\0\x14" "ftypisom\0\0\x02\0isom", 20) +
                                 WithoutHeadCopy(fragments).substr(36)},
      {".part", fragments},
      {"visible.mov.part", fragments},
  };
  for (const auto& [name, bytes] : others) testenv::WriteFile(folder / name, bytes);
  fs::create_directory(folder / ".folder.mov.part");
  fs::create_symlink(elsewhere / "linked.mov", folder / ".pointer.mov.part");

  std::vector<RecoveredRecording> found = RecoverRecordings(folder.string());
  ASSERT_EQ(found.size(), 4u);
  std::sort(found.begin(), found.end(), [](const auto& x, const auto& y) { return x.movie < y.movie; });
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(found[i].movie, "");
    EXPECT_TRUE(found[i].lasting);
    EXPECT_FALSE(found[i].removed);
    const std::string name = fs::path(found[i].temporary).filename().string();
    EXPECT_TRUE(name == ".download.mov.part" || name == ".notes.mov.part") << name;
  }
  found.erase(found.begin(), found.begin() + 2);
  EXPECT_EQ(found[0].movie, (folder / "finished.mov").string());
  EXPECT_EQ(found[1].movie, (folder / "linked.mov").string());
  for (const RecoveredRecording& r : found) {
    EXPECT_GE(r.durationMs, 1000);
    ExpectPlainMovie(r.movie, double(r.durationMs) / 1000, 0.01);
  }
  for (const auto& [name, bytes] : linked) {
    EXPECT_TRUE(Bytes(elsewhere / (name + ".mov")) == bytes) << name;
    EXPECT_EQ(fs::hard_link_count(elsewhere / (name + ".mov")), 1u) << name;
  }
  for (const auto& [name, bytes] : others) EXPECT_TRUE(Bytes(folder / name) == bytes) << name;
  EXPECT_TRUE(fs::is_directory(folder / ".folder.mov.part"));
  EXPECT_TRUE(fs::is_symlink(folder / ".pointer.mov.part"));
  EXPECT_EQ(Names(folder).size(), others.size() + 4);
}

}  // namespace

namespace {

int64_t FreeBytes(const fs::path& folder) {
  struct statvfs disk {};
  return ::statvfs(folder.c_str(), &disk) == 0 ? int64_t(disk.f_bavail) * int64_t(disk.f_frsize) : -1;
}

// Another program fills the disk until no more than `left` bytes are free.
void FillDisk(const fs::path& folder, int64_t left) {
  const int fd = ::open((folder / "filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  const std::vector<char> block(4096, 'x');
  for (size_t piece = block.size(); piece > 0 && fd >= 0;) {
    if (left > 0 && FreeBytes(folder) <= left) break;
    if (::write(fd, block.data(), piece) < 0) piece /= 2;
  }
  if (fd >= 0) ::close(fd);
}

// "key=value" words of a child's answer.
std::string Word(const std::string& answer, const std::string& key) {
  const size_t at = (" " + answer).find(" " + key + "=");
  if (at == std::string::npos) return {};
  const size_t start = at + key.size() + 1;
  return answer.substr(start, answer.find(' ', start) - start);
}

}  // namespace

// Stop on a disk with far less room than the recording holds (another
// program filled it meanwhile): the recording still becomes a plain movie,
// in its own file; only its index needed room.
TEST(MovieRecording, StopOnADiskWithFarLessRoomThanTheRecordingMakesItAPlainMovie) {
  const fs::path kept = testenv::MakeTempDir("kept") / "low.mov";
  const std::string answer = testenv::OnASmallDisk(24 << 20, [&](const fs::path& disk) {
    MovieWriterSettings s = KilledSettings(disk / "low.mov");
    s.size = {640, 480};
    MovieWriter writer;
    if (writer.Open(s) != 0) return std::string("no recording");
    WriteInTurn(writer, s, 16.0);
    // Room for the half second the writer still holds, and little more.
    FillDisk(disk, 1 << 20);
    const fs::path temporary = RecordingTemporaryPath(s.path);
    const std::string facts = "recorded=" + std::to_string(fs::file_size(temporary)) +
                              " free=" + std::to_string(FreeBytes(disk)) + " inode=" + std::to_string(Inode(temporary));
    const int finished = writer.Finish();
    std::error_code ec;
    fs::copy_file(writer.FinishedPath(), kept, ec);
    return facts + " finish=" + std::to_string(finished) + " kept=" + std::to_string(writer.KeptAsWritten()) +
           " movie=" + fs::path(writer.FinishedPath()).filename().string() +
           " movieInode=" + std::to_string(Inode(writer.FinishedPath())) + " copied=" + std::to_string(!ec) +
           " part=" + std::to_string(fs::exists(temporary));
  });
  std::printf("%s\n", answer.c_str());
  ASSERT_EQ(Word(answer, "finish"), "0") << answer;
  EXPECT_GT(std::stoll(Word(answer, "recorded")), 10 * std::stoll(Word(answer, "free")));
  EXPECT_EQ(Word(answer, "kept"), "0");
  EXPECT_EQ(Word(answer, "movie"), "low.mov");
  EXPECT_EQ(Word(answer, "movieInode"), Word(answer, "inode"));
  EXPECT_EQ(Word(answer, "part"), "0");
  ASSERT_EQ(Word(answer, "copied"), "1");
  ExpectPlainMovie(kept, 16.0, 0.01);
  EXPECT_EQ(mediatools::DecodeErrors(kept), "");
}

// A disk full to its last byte once the recording is cut after its last
// fragment: not even the index fits. The movie is kept whole under its name
// as it was written, in fragments, and the writer says so; the finish answers
// as the recording went.
TEST(MovieRecording, WhenNotEvenTheIndexFitsTheMovieIsKeptAsWritten) {
  const fs::path kept = testenv::MakeTempDir("kept") / "full.mov";
  const std::string answer = testenv::OnASmallDisk(16 << 20, [&](const fs::path& disk) {
    // Enough samples that the index needs more than a page.
    MovieWriterSettings s = KilledSettings(disk / "full.mov");
    s.fps = 30;
    MovieWriter writer;
    if (writer.Open(s) != 0) return std::string("no recording");
    WriteInTurn(writer, s, 40.0);
    int64_t cut = 0;
    SetPlainMovieStepHook([&](PlainMovieStep step) {
      if (step != PlainMovieStep::kCut) return;
      cut = int64_t(fs::file_size(RecordingTemporaryPath(s.path)));
      FillDisk(disk, 0);
    });
    const int finished = writer.Finish();
    SetPlainMovieStepHook(nullptr);
    std::error_code ec;
    fs::copy_file(writer.FinishedPath(), kept, ec);
    return "finish=" + std::to_string(finished) + " kept=" + std::to_string(writer.KeptAsWritten()) +
           " movie=" + fs::path(writer.FinishedPath()).filename().string() + " cut=" + std::to_string(cut) +
           " size=" + std::to_string(fs::file_size(writer.FinishedPath(), ec)) + " copied=" + std::to_string(!ec) +
           " part=" + std::to_string(fs::exists(RecordingTemporaryPath(s.path))) +
           " said=" + std::to_string(!writer.LastError().empty()) + " noRoom=" + std::to_string(writer.OutOfRoom());
  });
  std::printf("%s\n", answer.c_str());
  ASSERT_EQ(Word(answer, "finish"), "0") << answer;
  EXPECT_EQ(Word(answer, "kept"), "1");
  EXPECT_EQ(Word(answer, "said"), "1");
  EXPECT_EQ(Word(answer, "noRoom"), "1") << "a full disk told as a refusal";
  EXPECT_EQ(Word(answer, "movie"), "full.mov");
  EXPECT_EQ(Word(answer, "part"), "0");
  // Its fragments as they were, nothing after them.
  EXPECT_EQ(Word(answer, "size"), Word(answer, "cut"));
  ASSERT_EQ(Word(answer, "copied"), "1");
  EXPECT_GT(moviehead::Read(kept).fragments, 70);
  EXPECT_NEAR(FormatSeconds(kept), 40.0, 0.01);
  EXPECT_EQ(mediatools::DecodeErrors(kept), "");
}

// A recording's sound, mono, stereo and at 96 kHz (the newer sound
// description): the plain movie counts it a frame a sample, as plain movies
// do, and it decodes to the same samples as the fragments did.
TEST(MovieRecording, ThePlainMoviesSoundIsTheFragmentsSound) {
  const std::vector<SoundFormat> formats = {{44100, 1, 16}, {48000, 2, 16}, {96000, 2, 16}};
  for (const SoundFormat& format : formats) {
    SCOPED_TRACE(std::to_string(format.sampleRate) + " Hz, " + std::to_string(format.channels) + " channels");
    const fs::path folder = testenv::MakeTempDir("sound");
    MovieWriterSettings s = KilledSettings(folder / "sound.mov");
    s.soundInput = format;
    const std::string fragments = FinishedFragments(folder / "sound.mov", 2.0, s);
    ASSERT_FALSE(fragments.empty());
    testenv::WriteFile(folder / "fragments.mov", fragments);
    auto samples = [&](const fs::path& path) {
      return mediatools::Run("ffmpeg -nostdin -v error -i " + mediatools::Quote(path) + " -map 0:a -f s16le -");
    };
    const std::string plain = samples(folder / "sound.mov"), before = samples(folder / "fragments.mov");
    EXPECT_EQ(plain.size(), size_t(2 * format.sampleRate * format.channels * 2));
    EXPECT_TRUE(plain == before);
    const moviehead::Header header = moviehead::Read(folder / "sound.mov");
    const moviehead::Track* sound = header.Find("soun");
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->sttsSamples, uint64_t(2 * format.sampleRate));
    EXPECT_EQ(sound->stszSamples, sound->sttsSamples);
  }
}

// Leftovers of other forms: the earlier writer's (its movie box right after
// the file type, no reserved box), and one with pictures out of order
// (composition offsets) and compressed sound, made by FFmpeg's own program.
// Each becomes a plain movie in its own file whose pictures decode as the
// fragments' did.
TEST(MovieRecording, LeftoversOfOtherFormsAreFinishedInPlaceToo) {
  const fs::path folder = testenv::MakeTempDir("forms");
  const fs::path earlier = RecordingTemporaryPath((folder / "earlier.mov").string());
  ASSERT_TRUE(mediatools::WriteUnfinishedRecording(earlier, 4));
  const fs::path reordered = RecordingTemporaryPath((folder / "reordered.mov").string());
  int status = -1;
  mediatools::Run("ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=176x144:rate=15 -f lavfi -i sine=r=44100 -t 3 "
                  "-c:v libx264 -bf 2 -g 10 -c:a aac -video_track_timescale 600 -movflags +empty_moov "
                  "-frag_duration 500000 -moov_size 16 -f mov -y " + mediatools::Quote(reordered),
                  &status);
  ASSERT_EQ(status, 0);
  {
    std::string b = Bytes(reordered);
    b.replace(20, 16, std::string("\0\0\0\x10" "free", 8) + std::string(8, '\0'));
    testenv::WriteFile(reordered, b);
  }
  auto pictures = [](const fs::path& path) {
    // Each picture's checksum, in the order shown.
    return mediatools::Run("ffmpeg -nostdin -v error -i " + mediatools::Quote(path) +
                           " -map 0:v -f framemd5 - | grep -v '^#' | sed 's/.*,//'");
  };
  const std::string earlierPictures = pictures(earlier), reorderedPictures = pictures(reordered);
  const ino_t earlierInode = Inode(earlier), reorderedInode = Inode(reordered);
  const std::vector<RecoveredRecording> found = RecoverRecordings(folder.string());
  ASSERT_EQ(found.size(), 2u);
  for (const RecoveredRecording& r : found) EXPECT_EQ(r.why, "") << r.temporary;
  EXPECT_EQ(Names(folder), (std::vector<std::string>{"earlier.mov", "reordered.mov"}));
  EXPECT_EQ(Inode(folder / "earlier.mov"), earlierInode);
  EXPECT_EQ(Inode(folder / "reordered.mov"), reorderedInode);
  // The earlier one was cut short: the pictures of its whole fragments.
  const std::string earlierKept = pictures(folder / "earlier.mov");
  EXPECT_GT(std::count(earlierKept.begin(), earlierKept.end(), '\n'), 30);
  EXPECT_EQ(earlierPictures.substr(0, earlierKept.size()), earlierKept);
  EXPECT_EQ(pictures(folder / "reordered.mov"), reorderedPictures);
  EXPECT_GT(std::count(reorderedPictures.begin(), reorderedPictures.end(), '\n'), 40);
  for (const RecoveredRecording& r : found) {
    const moviehead::Header h = moviehead::Read(r.movie);
    EXPECT_EQ(h.fragments, 0);
    EXPECT_FALSE(h.extends);
    EXPECT_NEAR(FormatSeconds(r.movie), double(r.durationMs) / 1000, 0.05);
    EXPECT_EQ(mediatools::DecodeErrors(r.movie), "");
  }
}
