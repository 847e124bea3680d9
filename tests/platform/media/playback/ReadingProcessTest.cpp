// The reading process of a file at work: an open given up while FFmpeg
// spends minutes inside one call ends that process at once; a file touched
// while it is read is read on where it was, one that becomes another movie
// stops its reads and says so, one still being written is said to be; an
// installation without its reading program says that; every open of one
// file at a time reads through one process; and the processes end with the
// program whatever state they are in.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "HostileMovies.h"
#include "ReadingProcesses.h"
#include "ScopedEnv.h"
#include "media/Movie.h"
#include "media/Player.h"
#include "media/Reading.h"

extern "C" {
#include <libavutil/error.h>
}

extern char** environ;

namespace {

using namespace media;
namespace fs = std::filesystem;

std::string Clip(const char* name) { return std::string(CLIPS_DIR) + "/" + name; }

using testenv::Until;

int Level(const Frame& f) { return f.pixels.empty() ? -1 : f.pixels[1]; }

// `open` started on a thread, given up by `giveUp` once a reading process
// reads the file: the open answers `given` and the process is gone by then.
void ExpectGivenUpAtOnce(const std::function<int()>& open, const std::function<void()>& giveUp, int given) {
  auto opened = std::async(std::launch::async, open);
  std::vector<pid_t> reading;
  ASSERT_TRUE(Until([&] {
    reading.clear();
    for (const pid_t p : testenv::ReadingProcesses(::getpid()))
      if (testenv::InItsOpen(p)) reading.push_back(p);
    return !reading.empty();
  })) << "no reading process opened the file";
  giveUp();
  EXPECT_EQ(opened.get(), given);
  for (const pid_t process : reading) EXPECT_TRUE(testenv::Ended(process)) << "the reading process goes on";
}

TEST(ReadingProcess, AnOpenGivenUpEndsTheProcessThatCostsItAtOnce) {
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

// Pictures taken from a player that plays `path`, until `done` says so or
// it stops; what it handed over, by level.
struct Played {
  std::vector<int> levels;
  bool stopped = false;
};
Played PlayUntil(Player& player, const std::function<bool(const Played&)>& done) {
  Played seen;
  player.Play();
  Until([&] {
    Frame f;
    if (player.TakeFrame(f)) seen.levels.push_back(Level(f));
    seen.stopped = player.State() != PlayState::Playing;
    return seen.stopped || done(seen);
  });
  return seen;
}

// Touched while it plays (its time of change is all that changes): it is
// opened again, and read on where it was; the pictures go on to the end.
TEST(ReadingProcess, AFileTouchedWhilePlayedIsReadOnWhereItWas) {
  const auto path = testenv::MakeTempDir("touched") / "index.mov";
  fs::copy_file(Clip("index.mov"), path);
  Player player;
  ASSERT_EQ(player.Open(path.string()), 0);
  const Played before = PlayUntil(player, [](const Played& p) { return p.levels.size() >= 5; });
  ASSERT_FALSE(before.stopped);
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), nullptr, 0), 0);
  const Played after = PlayUntil(player, [](const Played&) { return false; });
  EXPECT_EQ(player.ReadFailure(), 0);
  ASSERT_FALSE(after.levels.empty()) << "no picture after the touch";
  EXPECT_EQ(after.levels.back(), 29 * 8) << "the last picture";
  EXPECT_EQ(player.PositionMs(), player.DurationMs()) << "played to its end";
}

// Written over with another movie while it plays: its reads stop, said as
// the file having changed; the picture reached stands and the clock with
// it.
TEST(ReadingProcess, AFileThatBecomesAnotherMovieWhilePlayedStopsAndSaysSo) {
  const auto path = testenv::MakeTempDir("changed") / "index.mov";
  fs::copy_file(Clip("index.mov"), path);
  std::atomic<int> told{0};
  Player player;
  player.SetNotifier([&] { ++told; });
  ASSERT_EQ(player.Open(path.string()), 0);
  const Played before = PlayUntil(player, [](const Played& p) { return p.levels.size() >= 5; });
  ASSERT_FALSE(before.stopped);
  fs::copy_file(Clip("shortsound.mov"), path, fs::copy_options::overwrite_existing);
  ASSERT_TRUE(Until([&] { return player.State() != PlayState::Playing; })) << "it plays on";
  EXPECT_EQ(player.ReadFailure(), kFileChanged);
  EXPECT_GT(told.load(), 0) << "nobody was told";
  const int64_t at = player.PositionMs();
  EXPECT_LT(at, player.DurationMs());
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(player.PositionMs(), at) << "the clock runs on over a still picture";
}

// A movie copied in while it is opened (its index comes last) is still
// being written, not damaged; once complete it opens. One whose copy
// stopped short long ago is damaged.
TEST(ReadingProcess, AFileStillBeingWrittenIsSaidSoNotDamaged) {
  const auto dir = testenv::MakeTempDir("copied");
  const std::string whole = testenv::ReadFile(Clip("index.mov"));
  const auto path = dir / "index.mov";
  testenv::WriteFile(path, whole.substr(0, whole.size() / 2));
  std::atomic<bool> copying{true};
  std::thread copier([&] {
    // A byte at a time, as a slow copy writes.
    size_t at = whole.size() / 2;
    while (copying && at < whole.size() - 1) {
      std::ofstream(path, std::ios::binary | std::ios::app).put(whole[at++]);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  Movie m;
  EXPECT_EQ(m.Open(path.string()), -1);
  EXPECT_EQ(m.OpenError(), kStillBeingWritten);
  copying = false;
  copier.join();
  testenv::WriteFile(path, whole);
  EXPECT_EQ(m.Open(path.string()), 0) << "once complete";
  // Cut short, and left so for a day.
  testenv::WriteFile(path, whole.substr(0, whole.size() / 2));
  const struct timespec dayAgo[2] = {{::time(nullptr) - 86400, 0}, {::time(nullptr) - 86400, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), dayAgo, 0), 0);
  EXPECT_EQ(m.Open(path.string()), -1);
  EXPECT_EQ(m.OpenError(), AVERROR_INVALIDDATA);
}

// The reading program missing, not to be run, or ending as it starts: said
// as such, whatever the file; and found again once it is there.
TEST(ReadingProcess, AnInstallationWithoutItsReadingProgramSaysSo) {
  const auto dir = testenv::MakeTempDir("installation");
  const fs::path unrunnable = dir / "not-runnable", failing = dir / "failing";
  fs::copy_file(ReaderProgramPath(), unrunnable);
  fs::permissions(unrunnable, fs::perms::owner_read | fs::perms::owner_write);
  testenv::WriteFile(failing, "#!/bin/sh\nexit 1\n");
  fs::permissions(failing, fs::perms::owner_all);
  const struct {
    fs::path program;
    int said;
  } rows[] = {{dir / "missing", kReaderMissing}, {unrunnable, kReaderMissing}, {failing, kReaderFailed}};
  for (const auto& row : rows) {
    testenv::ScopedEnv named("DUNSELLOW_MOVIE_READER", row.program.c_str());
    Movie m;
    EXPECT_EQ(m.Open(Clip("index.mov")), -1) << row.program;
    EXPECT_EQ(m.OpenError(), row.said) << row.program;
    EXPECT_EQ(ReaderProgramPath(), row.program.string());
    EXPECT_EQ(StartReading(), row.said) << row.program;
  }
  Movie m;
  EXPECT_EQ(m.Open(Clip("index.mov")), 0) << "the installed one again";
}

// Whoever opens a file that a reading process reads already reads through
// it, an album's thumbnail and the editor's picture of one movie alike: one
// open of the file, one process; the next open once both let go is a new
// one.
TEST(ReadingProcess, OneOpenOfAFileAtATime) {
  const auto path = testenv::MakeTempDir("once") / "index.mov";
  fs::copy_file(Clip("index.mov"), path);
  std::atomic<bool> go{false};
  Movie thumbnail, editor;
  auto open = [&](Movie& m, int64_t t) {
    while (!go) std::this_thread::yield();
    Frame f;
    return m.Open(path.string()) == 0 && m.FrameAt(t, f) == 0 ? Level(f) : -1;
  };
  auto a = std::async(std::launch::async, open, std::ref(thumbnail), 0);
  auto b = std::async(std::launch::async, open, std::ref(editor), 900);
  go = true;
  EXPECT_EQ(a.get(), 0);
  EXPECT_EQ(b.get(), 15 * 8);
  EXPECT_EQ(testenv::DescriptorsOn(path), 1) << "opens of the file";
  EXPECT_EQ(testenv::ReadingProcesses(::getpid()).size(), 1u) << "reading processes";
  // Each reads through it on its own.
  Frame f;
  EXPECT_EQ(thumbnail.FrameAt(600, f), 0);
  EXPECT_EQ(Level(f), 10 * 8);
  std::vector<uint8_t> sound;
  EXPECT_EQ(editor.SeekSound(0), 0);
  EXPECT_EQ(editor.ReadSound(441, sound), 441);
  thumbnail.Close();
  EXPECT_EQ(editor.FrameAt(1440, f), 0) << "the other's close took it away";
  EXPECT_EQ(Level(f), 24 * 8);
  const std::vector<pid_t> first = testenv::ReadingProcesses(::getpid());
  editor.Close();
  for (const pid_t p : first) EXPECT_TRUE(testenv::Ended(p)) << "a process nobody reads through";
  EXPECT_EQ(testenv::DescriptorsOn(path), 0);
  EXPECT_EQ(editor.Open(path.string()), 0);
  EXPECT_EQ(testenv::DescriptorsOn(path), 1);
}

// A program of the tests' reading `file` in the role given ("open",
// "play", "opening"), ready once it says so.
class Client {
 public:
  Client(const char* role, const std::string& file) {
    int out[2];
    if (::pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char* argv[] = {const_cast<char*>(READING_CLIENT), const_cast<char*>(role), const_cast<char*>(file.c_str()),
                    nullptr};
    if (::posix_spawn(&pid_, READING_CLIENT, &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    said_ = ::fdopen(out[0], "r");
  }
  ~Client() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (said_) std::fclose(said_);
  }
  bool Ready() {
    char line[64] = {};
    return said_ && std::fgets(line, sizeof line, said_) && std::string(line) == "ready\n";
  }
  pid_t Pid() const { return pid_; }
  // Ended by the kernel, as a program killed or crashing ends.
  void Kill() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  FILE* said_ = nullptr;
};

// A program that ends, however it ends and whatever its reading processes
// do (read a movie it holds open, play it, or spend minutes inside FFmpeg,
// even stopped there), takes its reading program and processes with it.
TEST(ReadingProcess, TheProcessesEndWithTheProgramInEveryState) {
  const auto costly = testenv::MakeTempDir("ends") / "indexes.mov";
  testenv::WriteSquareCostFile(costly, testenv::SquareCost::kCompressedIndexes, 65535);
  const struct {
    const char* role;
    std::string file;
    bool stopped;
  } rows[] = {{"open", Clip("index.mov"), false},
              {"play", Clip("index.mov"), false},
              {"opening", costly.string(), false},
              {"opening", costly.string(), true}};
  for (const auto& row : rows) {
    const std::string what = std::string(row.role) + (row.stopped ? ", stopped" : "");
    Client client(row.role, row.file);
    ASSERT_TRUE(client.Ready()) << what;
    std::vector<pid_t> reading;
    ASSERT_TRUE(Until([&] {
      reading.clear();
      for (const pid_t p : testenv::ReadingProcesses(client.Pid()))
        if (testenv::InItsOpen(p)) reading.push_back(p);
      return !reading.empty();
    })) << what;
    if (row.stopped) reading = testenv::StopReadingProcesses(client.Pid());
    const std::vector<pid_t> programs = testenv::ReadingPrograms(client.Pid());
    ASSERT_FALSE(programs.empty()) << what;
    client.Kill();
    for (const pid_t p : programs) EXPECT_TRUE(Until([&] { return testenv::Ended(p); })) << what << ": its program";
    for (const pid_t p : reading) EXPECT_TRUE(Until([&] { return testenv::Ended(p); })) << what << ": a process";
  }
}

}  // namespace
