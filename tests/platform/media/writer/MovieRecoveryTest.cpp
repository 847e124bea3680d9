// Which files a recovery takes, and when: a leftover another program is
// still writing waits until it stays still; a movie kept as recorded is
// finished under its own name; the copy a killed recovery left goes; a
// leftover of the user's that cannot be read is named, another's is not.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "MediaTools.h"
#include "MovieHeader.h"
#include "NoPermissionOverride.h"
#include "WriterFixtures.h"
#include "media/MovieRecovery.h"
#include "media/PlainMovie.h"

namespace {

using namespace writertest;

// A recording's fragments as its finish holds them before it writes the
// index: a movie kept as recorded is these bytes.
std::string KeptFragments(double seconds) {
  MovieWriterSettings s = Settings(15, FourCC('m', 'p', '4', 'v'), true);
  s.recording = true;
  s.path = (testenv::MakeTempDir("source") / "source.mov").string();
  std::string fragments;
  SetPlainMovieStepHook([&](PlainMovieStep step) {
    if (step == PlainMovieStep::kCut) fragments = testenv::ReadFile(RecordingTemporaryPath(s.path));
  });
  MovieWriter writer;
  if (writer.Open(s) == 0) {
    const std::vector<uint8_t> tone = Tone(s.soundInput, 1.0 / s.fps);
    for (int i = 0; i < int(seconds * s.fps); ++i) {
      const std::vector<uint8_t> p = Picture(s.size, i);
      writer.WriteVideo(p.data(), s.size.width, s.size.height, s.size.width * 4);
      writer.WriteSound(tone.data(), tone.size());
    }
    writer.Finish();
  }
  SetPlainMovieStepHook(nullptr);
  return fragments;
}

void Append(const fs::path& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  ::close(fd);
}

// Its header gives its length: a plain movie, no fragments left.
double HeaderSeconds(const fs::path& path) {
  const moviehead::Header h = moviehead::Read(path);
  return h.read && h.fragments == 0 ? h.Seconds() : -1;
}

ino_t Inode(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

constexpr int64_t kQuietMs = 1000;

// A copy of a leftover on its way into the folder while the program looks:
// left untouched while it grows and for a moment after, then recovered
// whole.
TEST(MovieRecovery, ALeftoverStillBeingWrittenIsLeftAndRecoveredWholeOnceStill) {
  const std::string fragments = KeptFragments(3.0);
  ASSERT_GT(fragments.size(), 30000u);
  const fs::path folder = testenv::MakeTempDir("copied");
  const fs::path leftover = folder / ".copied.mov.part";
  const std::string first = fragments.substr(0, fragments.size() / 3);
  testenv::WriteFile(leftover, first);
  std::vector<RecoveredRecording> found = RecoverRecordings(folder.string(), kQuietMs);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_TRUE(found[0].busy);
  EXPECT_EQ(found[0].movie, "");
  EXPECT_TRUE(testenv::ReadFile(leftover) == first) << "a leftover being written was changed";
  EXPECT_FALSE(fs::exists(folder / "copied.mov"));

  Append(leftover, fragments.substr(first.size()));
  // Looked at again until it has stayed still long enough.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  do {
    found = RecoverRecordings(folder.string(), kQuietMs);
    ASSERT_EQ(found.size(), 1u);
  } while (found[0].busy && std::chrono::steady_clock::now() < until);
  ASSERT_EQ(found[0].movie, (folder / "copied.mov").string()) << found[0].why;
  EXPECT_NEAR(HeaderSeconds(found[0].movie), 3.0, 0.05) << "not the whole copy";
  EXPECT_FALSE(fs::exists(leftover));
}

// A movie kept as recorded (not even its index found room at its finish)
// is finished at a later start with room: in place, under its own name,
// its header then giving its length. A finished movie and other programs'
// movies, fragmented or not, are left as they are.
TEST(MovieRecovery, AMovieKeptAsRecordedIsFinishedInPlaceUnderItsName) {
  const fs::path folder = testenv::MakeTempDir("kept");
  const std::string fragments = KeptFragments(3.0);
  ASSERT_FALSE(fragments.empty());
  // Another program's fragmented movie, which has no reserved box, and a
  // movie of ours finished before.
  ASSERT_TRUE(mediatools::WriteUnfinishedRecording(folder / "theirs.mov", 2));
  const fs::path finished = folder / "finished.mov";
  testenv::WriteFile(finished, fragments);
  ASSERT_EQ(RecoverRecordings(folder.string()).size(), 1u);
  ASSERT_GT(HeaderSeconds(finished), 2.9);
  const std::vector<std::string> others = {"theirs.mov", "finished.mov"};
  std::vector<std::string> before;
  for (const std::string& name : others) before.push_back(testenv::ReadFile(folder / name));
  const fs::path kept = folder / "Talvexa_Movie7.mov";
  testenv::WriteFile(kept, fragments);
  const ino_t inode = Inode(kept);
  ASSERT_GT(moviehead::Read(kept).fragments, 4);

  const std::vector<RecoveredRecording> found = RecoverRecordings(folder.string());
  ASSERT_EQ(found.size(), 1u);
  EXPECT_TRUE(found[0].keptAsWritten);
  EXPECT_EQ(found[0].temporary, kept.string());
  ASSERT_EQ(found[0].movie, kept.string()) << found[0].why;
  EXPECT_EQ(Inode(kept), inode);
  EXPECT_NEAR(HeaderSeconds(kept), 3.0, 0.05);
  EXPECT_EQ(mediatools::DecodeErrors(kept), "");
  // Only the index was added: the fragments' bytes are where they were.
  const std::string now = testenv::ReadFile(kept);
  EXPECT_TRUE(now.compare(36, fragments.size() - 36, fragments, 36) == 0);
  for (size_t i = 0; i < others.size(); ++i) EXPECT_TRUE(testenv::ReadFile(folder / others[i]) == before[i]) << others[i];
  EXPECT_TRUE(RecoverRecordings(folder.string()).empty());
}

// A recovery killed while it copied a leftover linked elsewhere leaves its
// copy: the next one removes it, and makes the movie.
TEST(MovieRecovery, TheCopyOfAKilledRecoveryIsRemovedByTheNext) {
  const fs::path folder = testenv::MakeTempDir("linked");
  const fs::path elsewhere = testenv::MakeTempDir("elsewhere") / "linked.mov";
  const std::string fragments = KeptFragments(2.0);
  ASSERT_FALSE(fragments.empty());
  testenv::WriteFile(elsewhere, fragments);
  ASSERT_EQ(::link(elsewhere.c_str(), (folder / ".linked.mov.part").c_str()), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    SetPlainMovieStepHook([](PlainMovieStep step) {
      if (step == PlainMovieStep::kCopied) ::raise(SIGKILL);
    });
    RecoverRecordings(folder.string());
    ::_exit(3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
  size_t copies = 0;
  for (const auto& e : fs::directory_iterator(folder))
    copies += e.path().filename().string().rfind(".linked.mov.part.", 0) == 0;
  ASSERT_EQ(copies, 1u);

  const std::vector<RecoveredRecording> found = RecoverRecordings(folder.string());
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].movie, (folder / "linked.mov").string()) << found[0].why;
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"linked.mov"});
  EXPECT_TRUE(testenv::ReadFile(elsewhere) == fragments);
}

// A leftover of the user's own that they may not read is named with why and
// left; one of another user's is none of the program's business.
TEST(MovieRecovery, AnUnreadableLeftoverOfTheUsersIsNamedAndLeft) {
  const fs::path folder = testenv::MakeTempDir("unreadable");
  const std::string fragments = KeptFragments(1.0);
  const fs::path own = folder / ".own.mov.part", others = folder / ".others.mov.part";
  for (const fs::path& p : {own, others}) {
    testenv::WriteFile(p, fragments);
    fs::permissions(p, fs::perms::none);
  }
  ASSERT_EQ(::chown(others.c_str(), ::geteuid() + 1, ::getegid()), 0);
  std::vector<RecoveredRecording> found;
  {
    testenv::NoPermissionOverride asAUser;
    found = RecoverRecordings(folder.string());
  }
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].temporary, own.string());
  EXPECT_EQ(found[0].movie, "");
  EXPECT_FALSE(found[0].removed);
  EXPECT_EQ(found[0].errorNumber, EACCES);
  EXPECT_NE(found[0].why, "");
  for (const fs::path& p : {own, others}) {
    fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(testenv::ReadFile(p) == fragments) << p;
  }
}

}  // namespace
