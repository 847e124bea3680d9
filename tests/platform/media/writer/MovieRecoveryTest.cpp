// Which files a recovery takes, and when: a leftover another program is
// still writing waits until it stays still; a movie kept as recorded is
// finished under its own name; the copy a killed recovery left goes; a
// leftover of the user's that cannot be read is named, another's is not.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "MediaTools.h"
#include "MovieHeader.h"
#include "NoPermissionOverride.h"
#include "recovery/FileLease.h"
#include "recovery/QuietWatch.h"
#include "RecordingFixtures.h"
#include "SmallDisk.h"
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

// Why a FUSE view cannot be mounted here (empty when it can): it needs
// /dev/fuse, and bindfs (scripts/install-deps).
std::string WhyNoFuse() {
  if (::access("/dev/fuse", R_OK | W_OK) != 0) return std::string("/dev/fuse cannot be opened: ") + std::strerror(errno);
  if (mediatools::RunLine("command -v bindfs").empty()) return "bindfs is missing (scripts/install-deps installs it)";
  return "";
}

bool FuseRequired() {
  const char* required = std::getenv("DUNSELLOW_REQUIRE_FUSE");
  return required && std::string(required) == "1";
}

// For a test that mounts a FUSE view: skipped, with why, where it cannot;
// with DUNSELLOW_REQUIRE_FUSE=1 (CI, whose machines have /dev/fuse) it
// fails instead. Its test program carries the label "fuse".
#define SKIP_WITHOUT_FUSE()                                                            \
  if (const std::string whyNot = WhyNoFuse(); whyNot.empty()) {                       \
  } else if (FuseRequired())                                                          \
    GTEST_FAIL() << whyNot << " (DUNSELLOW_REQUIRE_FUSE=1: every FUSE test must run)"; \
  else                                                                                \
    GTEST_SKIP() << whyNot

// In a child's own mount namespace, `view` made a FUSE view of `real`
// (bindfs) while `body` runs; what it answers, or why the view could not be
// made.
std::string WithAFuseView(const fs::path& real, const fs::path& view, const std::function<std::string()>& body) {
  return testenv::InAMountNamespace([&]() -> std::string {
    const pid_t fuse = ::fork();
    if (fuse == 0) {
      ::execlp("bindfs", "bindfs", "-f", real.c_str(), view.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Until the view is mounted.
    for (int i = 0; i < 5000 && testenv::ReadFile("/proc/self/mountinfo").find(" " + view.string() + " ") ==
                                   std::string::npos;
         ++i)
      ::usleep(1000);
    std::string outcome = "the view was not mounted";
    if (testenv::ReadFile("/proc/self/mountinfo").find(" " + view.string() + " ") != std::string::npos)
      outcome = body();
    ::umount2(view.c_str(), MNT_DETACH);
    ::kill(fuse, SIGTERM);
    ::waitpid(fuse, nullptr, 0);
    return outcome;
  });
}

// Longer than any time a copy could be expected to stall.
constexpr int64_t kQuietMs = 60000;

// A date of ten minutes ago: far longer than any wait for stillness.
void Backdate(int fd) {
  timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const timespec times[2] = {now, {now.tv_sec - 600, 0}};
  ::futimens(fd, times);
}


// Another program copying `bytes` into `path`: it writes the first
// `paused` of them, then pauses, its file still open and unchanged for ten
// minutes by its date, until Go(); then it writes the rest and closes it.
class PausedCopy {
 public:
  PausedCopy(const fs::path& path, const std::string& bytes, size_t paused) {
    int ready[2], go[2];
    if (::pipe(ready) != 0 || ::pipe(go) != 0) return;
    child_ = ::fork();
    if (child_ == 0) {
      ::close(ready[0]);
      ::close(go[1]);
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      char c = 0;
      const bool first = fd >= 0 && ::write(fd, bytes.data(), paused) == ssize_t(paused);
      if (first) Backdate(fd);
      if (!first || ::write(ready[1], "r", 1) != 1 || ::read(go[0], &c, 1) != 1) ::_exit(2);
      const bool rest = ::write(fd, bytes.data() + paused, bytes.size() - paused) == ssize_t(bytes.size() - paused);
      ::_exit(rest && ::close(fd) == 0 ? 0 : 3);
    }
    ::close(ready[1]);
    ::close(go[0]);
    go_ = go[1];
    char c = 0;
    paused_ = child_ > 0 && ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
  }
  ~PausedCopy() { Go(); }
  // It has written the first part and pauses now.
  bool Paused() const { return paused_; }
  // It goes on, to the end, and closes the file: true once it did.
  bool Go() {
    if (go_ < 0) return false;
    const bool told = ::write(go_, "g", 1) == 1;
    ::close(go_);
    go_ = -1;
    int status = 0;
    return told && ::waitpid(child_, &status, 0) == child_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

 private:
  pid_t child_ = -1;
  int go_ = -1;
  bool paused_ = false;
};

// A copy of a leftover on its way into the folder (a USB stick, a network
// share) pauses for longer than any wait for stillness: while it has the
// file open it is left untouched, however long it has not changed; once the
// copy has closed it, it is recovered whole.
TEST(MovieRecovery, ACopyThatPausesIsLeftAloneAndRecoveredWholeOnceClosed) {
  const std::string fragments = KeptFragments(3.0);
  ASSERT_GT(fragments.size(), 30000u);
  const fs::path folder = testenv::MakeTempDir("copied");
  const fs::path leftover = folder / ".copied.mov.part";
  const std::string first = fragments.substr(0, fragments.size() / 3);
  {
    PausedCopy copy(leftover, fragments, first.size());
    ASSERT_TRUE(copy.Paused());
    for (const int64_t quietMs : {int64_t(0), kQuietMs}) {
      const std::vector<RecoveredRecording> found = RecoverRecordings(folder.string(), quietMs);
      ASSERT_EQ(found.size(), 1u);
      EXPECT_TRUE(found[0].busy) << found[0].why;
      EXPECT_EQ(found[0].movie, "");
      EXPECT_TRUE(testenv::ReadFile(leftover) == first) << "a leftover being copied was changed";
      EXPECT_FALSE(fs::exists(folder / "copied.mov"));
    }
    ASSERT_TRUE(copy.Go());
  }
  const std::vector<RecoveredRecording> found = RecoverRecordings(folder.string(), kQuietMs);
  ASSERT_EQ(found.size(), 1u);
  ASSERT_EQ(found[0].movie, (folder / "copied.mov").string()) << found[0].why;
  EXPECT_NEAR(HeaderSeconds(found[0].movie), 3.0, 0.05) << "not the whole copy";
  EXPECT_FALSE(fs::exists(leftover));
}

// The watch's clock, which a test moves on.
int64_t g_nowMs = 0;
int64_t TestNow() { return g_nowMs; }

// Where the file system grants no lease, time must tell, as the program
// itself sees it: a leftover is taken only once the program has seen it
// unchanged for the quiet time, whatever its file's times say (ten minutes
// old, or stamped an hour ahead of the clock, as a copier that keeps
// another machine's times does); one that changes between looks is left.
TEST(MovieRecovery, WhereNoLeaseIsGrantedALeftoverIsTakenOnceSeenUnchangedForTheQuietTime) {
  const std::string fragments = KeptFragments(2.0);
  ASSERT_FALSE(fragments.empty());
  FileLease::RefuseForTests(true);
  SetQuietClockForTests(&TestNow);
  for (const int64_t stamp : {-600, 3600}) {
    SCOPED_TRACE(stamp);
    const fs::path folder = testenv::MakeTempDir("unleased");
    const fs::path leftover = folder / ".unleased.mov.part";
    const std::string first = fragments.substr(0, fragments.size() / 2);
    testenv::WriteFile(leftover, first);
    const auto stamped = [&] {
      const int fd = ::open(leftover.c_str(), O_RDONLY | O_CLOEXEC);
      timespec now {};
      ::clock_gettime(CLOCK_REALTIME, &now);
      const timespec times[2] = {now, {now.tv_sec + stamp, 0}};
      ::futimens(fd, times);
      ::close(fd);
    };
    stamped();
    std::vector<RecoveredRecording> found = RecoverRecordings(folder.string(), 1000);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(found[0].busy) << "taken at the first look";
    // It changes between looks: never quiet.
    g_nowMs += 5000;
    Append(leftover, fragments.substr(first.size()));
    stamped();
    found = RecoverRecordings(folder.string(), 1000);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(found[0].busy) << "taken as it changed";
    EXPECT_TRUE(testenv::ReadFile(leftover) == fragments);
    g_nowMs += 999;
    EXPECT_TRUE(RecoverRecordings(folder.string(), 1000).at(0).busy) << "taken before the quiet time";
    g_nowMs += 1;
    found = RecoverRecordings(folder.string(), 1000);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].movie, (folder / "unleased.mov").string()) << found[0].why;
    EXPECT_NEAR(HeaderSeconds(found[0].movie), 2.0, 0.05) << "not the whole leftover";
  }
  SetQuietClockForTests(nullptr);
  FileLease::RefuseForTests(false);
}

// Another program opens `path` for writing, appends `added` and closes it;
// true once it did. It is not held back for long by a recovery that holds
// the file: the guard is far below the time the kernel lets a lease holder
// keep another program waiting.
bool AnotherProgramWrites(const fs::path& path, const std::string& added) {
  const pid_t child = ::fork();
  if (child == 0) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ::_exit(fd >= 0 && ::write(fd, added.data(), added.size()) == ssize_t(added.size()) ? 0 : 2);
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (int status = 0; child > 0;) {
    const pid_t ended = ::waitpid(child, &status, WNOHANG);
    if (ended == child) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (ended < 0 && errno != EINTR) return false;
    if (std::chrono::steady_clock::now() > until) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return false;
    }
    ::usleep(1000);
  }
  return false;
}

// Another program comes to a leftover the recovery holds: before it is
// changed, where the kernel granted a lease (its open breaks it, and it is
// let go at once) and where none was (its writing is seen by the size and
// time); and after it was made a movie, before that takes its name. The
// leftover is left where it stands (unchanged, or a movie under its hidden
// name) and made a movie by a later look.
TEST(MovieRecovery, ALeftoverAnotherProgramComesToWhileItIsTakenIsLeftWhereItStands) {
  const std::string fragments = KeptFragments(2.0);
  ASSERT_FALSE(fragments.empty());
  struct Case {
    PlainMovieStep step;
    bool leases;
    std::string added;  // what the other program writes
  };
  for (const Case& c : {Case{PlainMovieStep::kTaking, true, std::string(100, 'x')},
                        Case{PlainMovieStep::kTaking, false, std::string(100, 'x')},
                        Case{PlainMovieStep::kPlainInPlace, true, ""}}) {
    SCOPED_TRACE(std::string(c.step == PlainMovieStep::kTaking ? "before the change" : "before the name") +
                 (c.leases ? ", leases" : ", no leases"));
    const fs::path folder = testenv::MakeTempDir("come");
    const fs::path leftover = folder / ".come.mov.part";
    testenv::WriteFile(leftover, fragments);
    FileLease::RefuseForTests(!c.leases);
    int came = 0;
    SetPlainMovieStepHook([&](PlainMovieStep step) {
      if (step == c.step && came++ == 0) {
        EXPECT_TRUE(AnotherProgramWrites(leftover, c.added));
      }
    });
    std::vector<RecoveredRecording> found = RecoverRecordings(folder.string(), 0);
    SetPlainMovieStepHook(nullptr);
    EXPECT_EQ(came, 1);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(found[0].busy) << found[0].why;
    EXPECT_EQ(found[0].movie, "");
    EXPECT_FALSE(fs::exists(folder / "come.mov"));
    if (c.step == PlainMovieStep::kTaking) {
      EXPECT_TRUE(testenv::ReadFile(leftover) == fragments + c.added) << "the leftover was changed";
    }
    found = RecoverRecordings(folder.string(), 0);
    FileLease::RefuseForTests(false);
    ASSERT_EQ(found.size(), 1u);
    ASSERT_EQ(found[0].movie, (folder / "come.mov").string()) << found[0].why;
    EXPECT_NEAR(HeaderSeconds(found[0].movie), 2.0, 0.05);
  }
}

// A leftover that changed between the listing of its folder and its turn
// (a copy that went on meanwhile) is left for a later look.
TEST(MovieRecovery, ALeftoverThatChangedSinceItsFolderWasListedIsLeftForALaterLook) {
  const std::string fragments = KeptFragments(2.0);
  ASSERT_FALSE(fragments.empty());
  const fs::path folder = testenv::MakeTempDir("listed");
  const fs::path leftover = folder / ".listed.mov.part";
  const std::string first = fragments.substr(0, fragments.size() / 2);
  testenv::WriteFile(leftover, first);
  SetPlainMovieStepHook([&](PlainMovieStep step) {
    if (step == PlainMovieStep::kListed) Append(leftover, fragments.substr(first.size()));
  });
  std::vector<RecoveredRecording> found = RecoverRecordings(folder.string(), 0);
  SetPlainMovieStepHook(nullptr);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_TRUE(found[0].busy) << found[0].why;
  EXPECT_TRUE(testenv::ReadFile(leftover) == fragments);
  found = RecoverRecordings(folder.string(), 0);
  ASSERT_EQ(found.size(), 1u);
  ASSERT_EQ(found[0].movie, (folder / "listed.mov").string()) << found[0].why;
  EXPECT_NEAR(HeaderSeconds(found[0].movie), 2.0, 0.05) << "not the whole leftover";
}

// The one removal: a leftover no longer than what the writer writes before
// its first fragment (its head, whose length the writer's reserved bytes
// carry with a check of their own), begun as the writer begins, goes
// without a word: empty, its file type cut, its reserved bytes, its movie
// box cut, the whole head, the head with its movie box's size claiming far
// past the end. Whatever its sizes say, a longer file stays: one byte past
// the head, a fragment header begun, a recording killed inside its first
// fragment's data, the writer's file type and 16 zeros then a movie box
// claiming a megabyte and then text, a head whose length's check is
// damaged, the fragments after a movie box claiming past the end (those
// are recovered). A file that does not begin as ours stays.
TEST(MovieRecovery, OnlyALeftoverNoLongerThanTheWritersHeadIsRemoved) {
  const std::string fragments = KeptFragments(1.0);
  const std::vector<TopBox> boxes = TopBoxes(fragments);
  ASSERT_GE(boxes.size(), 5u);
  ASSERT_EQ(boxes[0].type, "ftyp");
  ASSERT_EQ(boxes[2].type, "moov");
  ASSERT_EQ(boxes[3].type, "moof");
  ASSERT_EQ(boxes[4].type, "mdat");
  const size_t typeEnd = boxes[0].size, moovAt = boxes[2].at, moofAt = boxes[3].at, dataAt = boxes[4].at;
  // The head's length, as the reserved bytes carry it.
  ASSERT_EQ(moviehead::detail::Be(fragments, 28, 4), moofAt);
  std::string zeroed = fragments.substr(0, moovAt);
  std::fill(zeroed.begin() + long(typeEnd), zeroed.end(), '\0');  // the reserved box before it was marked
  std::string claiming = fragments;
  Put32(claiming, moovAt, uint32_t(boxes[2].size) | 0x80000000u);
  std::string checkDamaged = fragments.substr(0, moofAt);
  checkDamaged[30] = char(checkDamaged[30] ^ 0x01);
  std::string text = std::string(fragments, 0, typeEnd) + std::string(16, '\0') + std::string("\0\x10\0\0moov", 8);
  while (text.size() < 52000) text += "a line of text someone kept under this name\n";
  struct Case {
    const char* name;
    std::string bytes;
    bool removed;
    bool recovered = false;
  } cases[] = {
      {"empty", "", true},
      {"file type", fragments.substr(0, typeEnd), true},
      {"file type cut", fragments.substr(0, typeEnd - 3), true},
      {"reserved box unmarked", zeroed, true},
      {"reserved box", fragments.substr(0, moovAt), true},
      {"movie box cut", fragments.substr(0, moovAt + 100), true},
      {"movie box", fragments.substr(0, moofAt), true},
      {"movie box claiming past the end", claiming.substr(0, moofAt), true},
      {"a byte past the head", fragments.substr(0, moofAt + 1), false},
      {"fragment header begun", fragments.substr(0, moofAt + 4), false},
      {"killed inside its first fragment's data", fragments.substr(0, dataAt + 100), false},
      {"a movie box claiming a megabyte, then text", text, false},
      {"the head's length check damaged", checkDamaged, false},
      {"fragments after a movie box claiming past the end", claiming, false, true},
      {"another box", fragments.substr(0, moovAt) + std::string("\0\0\0\x10skip12345678", 16), false},
      {"another program's file type", std::string("\0\0\0\x14" "ftypisom\0\0\0\0isom", 20), false},
  };
  const fs::path folder = testenv::MakeTempDir("nothing");
  for (const Case& c : cases) testenv::WriteFile(folder / (std::string(".") + c.name + ".mov.part"), c.bytes);
  std::vector<RecoveredRecording> found = RecoverRecordings(folder.string());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = folder / (std::string(".") + c.name + ".mov.part");
    const auto r = std::find_if(found.begin(), found.end(), [&](const RecoveredRecording& f) { return f.temporary == path; });
    ASSERT_NE(r, found.end());
    EXPECT_EQ(r->removed, c.removed);
    EXPECT_EQ(fs::exists(path), !c.removed && !c.recovered);
    if (c.removed) {
      EXPECT_EQ(r->why, "");
    } else if (c.recovered) {
      EXPECT_EQ(r->movie, (folder / (std::string(c.name) + ".mov")).string()) << r->why;
    } else {
      EXPECT_EQ(r->movie, "");
      EXPECT_NE(r->why, "") << "kept without a word";
      EXPECT_TRUE(testenv::ReadFile(path) == c.bytes);
    }
  }
}

// A leftover nothing can be made of says so as lasting, with what the file
// system says of it; passed over as it is, it is not read at all; once it
// changes, it is read again.
TEST(MovieRecovery, ALeftoverNothingCanBeMadeOfIsPassedOverUntilItChanges) {
  const fs::path folder = testenv::MakeTempDir("lasting");
  const fs::path leftover = folder / ".lasting.mov.part";
  std::string boxes;
  for (const char* type : {"ftyp", "moov", "moof", "mdat"}) boxes += std::string("\0\0\0\x10", 4) + type + std::string("qt  \0\0\0\0", 8);
  testenv::WriteFile(leftover, boxes);
  std::vector<RecoveredRecording> found = RecoverRecordings(folder.string(), 0);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_TRUE(found[0].lasting);
  EXPECT_NE(found[0].why, "");
  struct stat st {};
  ASSERT_EQ(::stat(leftover.c_str(), &st), 0);
  EXPECT_EQ(found[0].identity.inode, uint64_t(st.st_ino));
  EXPECT_EQ(found[0].identity.size, int64_t(boxes.size()));
  const LeftoverIdentity identity = found[0].identity;

  found = RecoverRecordings(folder.string(), 0, {identity});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_TRUE(found[0].passedOver);
  EXPECT_EQ(found[0].why, "");

  Append(leftover, std::string("\0\0\0\x08" "free", 8));
  found = RecoverRecordings(folder.string(), 0, {identity});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_FALSE(found[0].passedOver);
  EXPECT_TRUE(found[0].lasting);
  EXPECT_NE(found[0].identity, identity);
  EXPECT_EQ(testenv::ReadFile(leftover), boxes + std::string("\0\0\0\x08" "free", 8));
}

// A rename that links, then unlinks (where the file system cannot rename
// without replacing), killed between the two leaves the recording's hidden
// name a second link of its movie: the hidden name goes, and no second movie
// is made of it.
TEST(MovieRecovery, ASecondNameOfAMovieLeftByAKilledRenameGoes) {
  const fs::path folder = testenv::MakeTempDir("second");
  const fs::path movie = folder / "second.mov";
  ASSERT_FALSE(RecordingFragments(movie, 1.0).empty());
  const std::string bytes = testenv::ReadFile(movie);
  ASSERT_EQ(::link(movie.c_str(), (folder / ".second.mov.part").c_str()), 0);
  const std::vector<RecoveredRecording> found = RecoverRecordings(folder.string(), 0);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_TRUE(found[0].removed);
  EXPECT_EQ(found[0].movie, "");
  EXPECT_EQ(Names(folder), std::vector<std::string>{"second.mov"});
  EXPECT_EQ(fs::hard_link_count(movie), 1u);
  EXPECT_TRUE(testenv::ReadFile(movie) == bytes);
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

// A leftover linked elsewhere is copied before it is finished; the room
// the copy needs is its data, not its holes: on a disk of 64 MB, a leftover
// of 2 GB that is mostly a hole is recovered.
TEST(MovieRecovery, TheRoomALinkedLeftoversCopyNeedsLeavesItsHolesOut) {
  const std::string fragments = KeptFragments(2.0);
  ASSERT_FALSE(fragments.empty());
  const std::string answer = testenv::OnASmallDisk(64 << 20, [&](const fs::path& disk) -> std::string {
    fs::create_directories(disk / "Capture");
    fs::create_directories(disk / "elsewhere");
    const fs::path elsewhere = disk / "elsewhere" / "sparse.mov";
    testenv::WriteFile(elsewhere, fragments);
    // Damage after the last fragment, kept with it: here a hole.
    if (::truncate(elsewhere.c_str(), off_t(fragments.size()) + (off_t(2) << 30)) != 0) return "no hole";
    if (::link(elsewhere.c_str(), (disk / "Capture" / ".sparse.mov.part").c_str()) != 0) return "no link";
    struct statvfs room {};
    if (::statvfs(disk.c_str(), &room) != 0 || uint64_t(room.f_bavail) * room.f_frsize > (uint64_t(64) << 20))
      return "not a small disk";
    const std::vector<RecoveredRecording> found = RecoverRecordings((disk / "Capture").string());
    if (found.size() != 1) return "found " + std::to_string(found.size());
    return "movie=" + fs::path(found[0].movie).filename().string() + " why=" + found[0].why;
  });
  EXPECT_EQ(answer, "movie=sparse.mov why=");
}

// Files under a recording's hidden name or beside it that are not the
// recovery's own: another program's fragmented movie cut within its first
// fragment, a text file, a file of the writer's head and then something
// else, the writer's movie box and fragments without its head's copy after
// another's head (with the copy, they are recovered); a user's copy of a
// leftover beside it (".part.backup", and a name
// of the form a killed recovery's copy had before). Those under the hidden
// name are named (once: passed over while they stay as they are), the
// others not; none is changed or removed, while the leftover beside them
// is recovered.
TEST(MovieRecovery, FilesThatAreNotItsOwnAreLeftAndNamedNeverRemoved) {
  const fs::path folder = testenv::MakeTempDir("others");
  const fs::path theirs = folder / "theirs.mov";
  int status = -1;
  mediatools::Run("ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=176x144:rate=10 -t 4 -c:v mpeg4 "
                  "-movflags frag_keyframe+empty_moov -f mov -y " + mediatools::Quote(theirs),
                  &status);
  ASSERT_EQ(status, 0);
  const std::string movie = testenv::ReadFile(theirs);
  fs::remove(theirs);
  const size_t firstData = movie.find("mdat");
  ASSERT_NE(firstData, std::string::npos);
  const std::string fragments = KeptFragments(2.0);
  ASSERT_FALSE(fragments.empty());
  const std::vector<std::pair<std::string, std::string>> named = {
      {".theirs.mov.part", movie.substr(0, firstData + 3000)},
      {".notes.mov.part", "a list of things to do\n"},
      {".head.mov.part", fragments.substr(0, 36) + "and then something else entirely"},
      // Whole fragments, but after a file type and room of another's, and
      // no copy of the writer's head among them.
      {".foreign.mov.part", std::string("\0\0\0\x14" "ftypisom\0\0\x02\0" "isom", 20) +
                                std::string("\0\0\0\x10" "skip" "another!", 16) + WithoutHeadCopy(fragments).substr(36)},
  };
  // The writer's fragments with its head's copy after another's head: its
  // fragments prove it the writer's.
  const std::string proven = std::string("\0\0\0\x14" "ftypisom\0\0\x02\0" "isom", 20) +
                             std::string("\0\0\0\x10" "skip" "another!", 16) + fragments.substr(36);
  testenv::WriteFile(folder / ".proven.mov.part", proven);
  const std::vector<std::pair<std::string, std::string>> beside = {
      {".Talvexa_Movie0.mov.part.backup", fragments},
      {".Talvexa_Movie0.mov.part.backup.old", fragments},
      {".Talvexa_Movie0.mov.part.a1b2c3", fragments},
  };
  for (const auto& [name, bytes] : named) testenv::WriteFile(folder / name, bytes);
  for (const auto& [name, bytes] : beside) testenv::WriteFile(folder / name, bytes);
  testenv::WriteFile(folder / ".Talvexa_Movie0.mov.part", fragments);

  std::vector<RecoveredRecording> found = RecoverRecordings(folder.string());
  ASSERT_EQ(found.size(), named.size() + 2);
  std::vector<LeftoverIdentity> told;
  for (const RecoveredRecording& r : found) {
    const std::string name = fs::path(r.temporary).filename().string();
    SCOPED_TRACE(name);
    if (name == ".Talvexa_Movie0.mov.part" || name == ".proven.mov.part") {
      EXPECT_EQ(r.movie, (folder / name.substr(1, name.size() - 6)).string()) << r.why;
      continue;
    }
    EXPECT_EQ(r.movie, "");
    EXPECT_FALSE(r.removed);
    EXPECT_TRUE(r.lasting);
    EXPECT_NE(r.why, "");
    told.push_back(r.identity);
  }
  for (const auto& [name, bytes] : named) EXPECT_TRUE(testenv::ReadFile(folder / name) == bytes) << name;
  for (const auto& [name, bytes] : beside) EXPECT_TRUE(testenv::ReadFile(folder / name) == bytes) << name;
  // Named once: passed over while they stay as they are.
  found = RecoverRecordings(folder.string(), 0, told);
  ASSERT_EQ(found.size(), named.size());
  for (const RecoveredRecording& r : found) EXPECT_TRUE(r.passedOver) << r.temporary;
}

// Another program copying a leftover in that closes the file between its
// writes (a copier that opens, appends and closes), its file's time as the
// clock gives it or stamped an hour ahead: the lease sees no one while it
// is closed, but the leftover has not stayed as it is for the quiet time:
// it is left untouched at every look while the copy goes on, and
// recovered whole once it has been quiet.
TEST(MovieRecovery, ACopierThatClosesBetweenWritesIsWaitedForAndItsCopyRecoveredWhole) {
  const std::string fragments = KeptFragments(3.0);
  ASSERT_GT(fragments.size(), 60000u);
  for (const time_t ahead : {time_t(0), time_t(3600)}) {
  SCOPED_TRACE(ahead);
  const fs::path folder = testenv::MakeTempDir("closing");
  const fs::path leftover = folder / ".closing.mov.part";
  constexpr int64_t kQuiet = 1000;
  constexpr size_t kPieces = 8;
  int go[2], closed[2];
  ASSERT_EQ(::pipe(go), 0);
  ASSERT_EQ(::pipe(closed), 0);
  const pid_t copier = ::fork();
  ASSERT_GE(copier, 0);
  if (copier == 0) {
    ::close(go[1]);
    ::close(closed[0]);
    const size_t piece = fragments.size() / kPieces + 1;
    for (size_t at = 0; at < fragments.size(); at += piece) {
      const int fd = ::open(leftover.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
      const size_t n = std::min(piece, fragments.size() - at);
      if (fd < 0 || ::write(fd, fragments.data() + at, n) != ssize_t(n)) ::_exit(2);
      if (ahead) {
        // Its file's time stamped ahead of the clock, as one that keeps
        // another machine's times does.
        timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        const timespec times[2] = {now, {now.tv_sec + ahead, 0}};
        ::futimens(fd, times);
      }
      if (::close(fd) != 0) ::_exit(2);
      // The next piece once told to (the test has looked meanwhile).
      char c = 0;
      if (at + piece < fragments.size() && (::write(closed[1], "c", 1) != 1 || ::read(go[0], &c, 1) != 1)) ::_exit(3);
    }
    ::_exit(0);
  }
  ::close(go[0]);
  ::close(closed[1]);
  for (size_t piece = 0; piece + 1 < kPieces; ++piece) {
    // The copier has written a piece and closed the file.
    char c = 0;
    ASSERT_EQ(::read(closed[0], &c, 1), 1);
    const std::vector<RecoveredRecording> found = RecoverRecordings(folder.string(), kQuietMs, {}, kQuiet);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(found[0].busy) << found[0].why;
    EXPECT_EQ(found[0].movie, "");
    EXPECT_FALSE(fs::exists(folder / "closing.mov"));
    ASSERT_EQ(::write(go[1], "g", 1), 1);
  }
  ::close(go[1]);
  ::close(closed[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(copier, &status, 0), copier);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ASSERT_TRUE(testenv::ReadFile(leftover) == fragments);
  // Quiet once the copy is done: taken at a later look.
  std::vector<RecoveredRecording> found;
  for (int look = 0; look < 200; ++look) {
    found = RecoverRecordings(folder.string(), kQuietMs, {}, kQuiet);
    if (found.size() != 1 || !found[0].busy) break;
    ::usleep(50000);
  }
  ASSERT_EQ(found.size(), 1u);
  ASSERT_EQ(found[0].movie, (folder / "closing.mov").string()) << found[0].why;
  EXPECT_NEAR(HeaderSeconds(found[0].movie), 3.0, 0.05) << "not the whole copy";
  EXPECT_EQ(Names(folder), std::vector<std::string>{"closing.mov"});
  }
}

// A leftover seen through a FUSE view of its folder (a second program
// started over such a view of the first one's media folder) while a writer
// holds it open and writes it through the folder itself: the lease on the
// view sees no one, and the writer's lock is not seen either; the quiet
// time keeps it from being taken. Once the writer has stopped and closed
// it, it is recovered whole through the view. In a mount namespace of a
// child's own.
TEST(MovieRecovery, AFileWrittenBehindAFuseViewIsLeftUntilQuietThenRecoveredWhole) {
  SKIP_WITHOUT_FUSE();
  const std::string fragments = KeptFragments(3.0);
  ASSERT_GT(fragments.size(), 60000u);
  const fs::path real = testenv::MakeTempDir("real"), view = testenv::MakeTempDir("view");
  const std::string answer = WithAFuseView(real, view, [&]() -> std::string {
    // The writer: locked and open, a piece every 200 ms, as a recording.
    const fs::path file = real / ".live.mov.part";
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) return "no writer";
    std::string outcome;
    const size_t piece = fragments.size() / 10 + 1;
    for (size_t at = 0; at < fragments.size(); at += piece) {
      const size_t n = std::min(piece, fragments.size() - at);
      if (::write(fd, fragments.data() + at, n) != ssize_t(n)) return "not written";
      const std::vector<RecoveredRecording> found = RecoverRecordings(view.string(), kQuietMs, {}, 3000);
      if (found.size() != 1 || !found[0].busy || !found[0].movie.empty() || fs::exists(real / "live.mov"))
        outcome += "taken while written at " + std::to_string(at) + "; ";
      ::usleep(200000);
    }
    ::close(fd);
    std::vector<RecoveredRecording> found;
    for (int look = 0; look < 200; ++look) {
      found = RecoverRecordings(view.string(), kQuietMs, {}, 3000);
      if (found.size() != 1 || !found[0].busy) break;
      ::usleep(50000);
    }
    if (found.size() != 1 || found[0].movie != (view / "live.mov").string())
      outcome += "not recovered: " + (found.empty() ? std::string("nothing found") : found[0].why);
    else if (std::abs(HeaderSeconds(real / "live.mov") - 3.0) > 0.05)
      outcome += "not whole";
    return outcome;
  });
  EXPECT_EQ(answer, "");
  EXPECT_EQ(Names(real), std::vector<std::string>{"live.mov"});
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

// What a recovery says of a leftover it cannot make a movie of now, and
// what became of it, on each kind of bad day: a read-only disk with
// little room is read-only (not full); a full disk has no room for the
// index; a folder the program may not write needs permission (the
// leftover is not changed in place, as it could not then take its name;
// one made a movie at Stop waits for its name); a leftover it may not
// read cannot be read. Each leftover is as it was.
TEST(MovieRecovery, EachMessageSaysTheTrueCauseAndTheLeftoverIsAsItWas) {
  const std::string fragments = KeptFragments(2.0);
  ASSERT_GT(fragments.size(), 30000u);
  const fs::path made = testenv::MakeTempDir("made") / "plain.mov";
  ASSERT_FALSE(RecordingFragments(made, 1.0).empty());
  const std::string plain = testenv::ReadFile(made);
  struct Row {
    const char* name;
    std::string why;
    int errorNumber;
    bool folderNotWritable;
    bool waitsForName;
  };
  // On a disk of its own: read-only with 1 MB free, or full.
  const auto onADisk = [&](bool readOnly) {
    // Whole pages: the index finds no room in the last one's end.
    const std::string bytes = fragments + std::string((4096 - fragments.size() % 4096) % 4096, '\0');
    return testenv::OnASmallDisk(bytes.size() + (1 << 20), [&](const fs::path& disk) -> std::string {
      const fs::path leftover = disk / ".d.mov.part";
      testenv::WriteFile(leftover, bytes);
      if (!readOnly) {
        const fs::path filler = disk / "filler";
        const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        const std::string block(4096, 'f');
        while (fd >= 0 && ::write(fd, block.data(), block.size()) > 0) {
        }
        if (fd >= 0) ::close(fd);
      } else if (::mount(nullptr, disk.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
        return std::string("not made read-only: ") + std::strerror(errno);
      }
      const std::vector<RecoveredRecording> found = RecoverRecordings(disk.string());
      if (found.size() != 1) return "found " + std::to_string(found.size());
      const RecoveredRecording& r = found[0];
      return "why=" + r.why + " error=" + std::to_string(r.errorNumber) + " movie=" + r.movie +
             " folder=" + std::to_string(r.folderNotWritable) + " same=" + std::to_string(testenv::ReadFile(leftover) == bytes) +
             " names=" + std::to_string(Names(disk).size());
    });
  };
  EXPECT_EQ(onADisk(true), "why=the disk it is on is read-only error=" + std::to_string(EROFS) +
                               " movie= folder=0 same=1 names=1");
  EXPECT_EQ(onADisk(false), "why=its index does not fit on the disk: No space left on device error=" +
                                std::to_string(ENOSPC) + " movie= folder=0 same=1 names=2");

  // A folder it may not write, a leftover of fragments and one made a movie
  // at Stop; a leftover it may not read.
  const fs::path folder = testenv::MakeTempDir("locked");
  testenv::WriteFile(folder / ".fragments.mov.part", fragments);
  testenv::WriteFile(folder / ".plain.mov.part", plain);
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  std::vector<RecoveredRecording> found;
  {
    testenv::NoPermissionOverride asAUser;
    found = RecoverRecordings(folder.string());
  }
  fs::permissions(folder, fs::perms::owner_all);
  const fs::path unreadable = testenv::MakeTempDir("unreadable") / ".u.mov.part";
  testenv::WriteFile(unreadable, fragments);
  fs::permissions(unreadable, fs::perms::none);
  {
    testenv::NoPermissionOverride asAUser;
    const std::vector<RecoveredRecording> more = RecoverRecordings(unreadable.parent_path().string());
    found.insert(found.end(), more.begin(), more.end());
  }
  fs::permissions(unreadable, fs::perms::owner_read | fs::perms::owner_write);
  const std::vector<Row> rows = {
      {".fragments.mov.part", "its folder cannot be written: Permission denied", EACCES, true, false},
      {".plain.mov.part", "its folder cannot be written: Permission denied", EACCES, true, true},
      {".u.mov.part", "it cannot be read: Permission denied", EACCES, false, false},
  };
  ASSERT_EQ(found.size(), rows.size());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto r = std::find_if(found.begin(), found.end(),
                                [&](const RecoveredRecording& f) { return fs::path(f.temporary).filename() == row.name; });
    ASSERT_NE(r, found.end());
    EXPECT_EQ(r->movie, "");
    EXPECT_EQ(r->why, row.why);
    EXPECT_EQ(r->errorNumber, row.errorNumber);
    EXPECT_EQ(r->folderNotWritable, row.folderNotWritable);
    EXPECT_EQ(r->waitsForName, row.waitsForName);
  }
  EXPECT_TRUE(testenv::ReadFile(folder / ".fragments.mov.part") == fragments) << "changed in place";
  EXPECT_TRUE(testenv::ReadFile(folder / ".plain.mov.part") == plain);
  EXPECT_TRUE(testenv::ReadFile(unreadable) == fragments);
}

// A second instance of the program whose clock runs a minute ahead, over a
// FUSE view of the first one's folder (its lock not seen there), looking
// again and again while a recording is written through the folder itself:
// it takes nothing while the file changes, whatever the file's time says
// against its clock, and recovers it whole once it has stayed quiet. In a
// mount namespace of a child's own; the instance under faketime.
TEST(MovieRecovery, AnInstanceWhoseClockIsAMinuteAheadTakesNothingMidWrite) {
  SKIP_WITHOUT_FUSE();
  ASSERT_FALSE(mediatools::RunLine("command -v faketime").empty()) << "faketime is missing (scripts/install-deps)";
  const std::string fragments = KeptFragments(3.0);
  ASSERT_GT(fragments.size(), 60000u);
  const fs::path real = testenv::MakeTempDir("real"), view = testenv::MakeTempDir("view");
  const fs::path probe = testenv::MakeTempDir("probe");
  const std::string answer = WithAFuseView(real, view, [&]() -> std::string {
    const fs::path out = probe / "looks", stop = probe / "stop";
    const pid_t instance = ::fork();
    if (instance == 0) {
      const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (fd < 0 || ::dup2(fd, 1) < 0) ::_exit(126);
      // A sanitizer's runtime then comes after faketime's in the list.
      std::string options = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
      ::setenv("ASAN_OPTIONS", (options + (options.empty() ? "" : ":") + "verify_asan_link_order=0").c_str(), 1);
      ::execlp("faketime", "faketime", "-f", "+60s", RECOVERY_PROBE, view.c_str(), "3000", stop.c_str(),
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // It stops once told, whatever becomes of the test.
    const auto ended = [&](std::string outcome) {
      testenv::WriteFile(stop, "");
      ::waitpid(instance, nullptr, 0);
      return outcome;
    };
    const auto lines = [&] {
      std::vector<std::string> seen;
      std::string text = testenv::ReadFile(out);
      for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        seen.push_back(text.substr(at, end - at));
      return seen;
    };
    // It has looked at the empty folder before the recording begins.
    for (int i = 0; i < 600 && testenv::ReadFile(out).empty(); ++i) ::usleep(50000);
    // The writer: locked and open, a piece every 300 ms, as a recording.
    const fs::path file = real / ".live.mov.part";
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) return ended("no writer");
    const size_t piece = fragments.size() / 10 + 1;
    for (size_t at = 0; at < fragments.size(); at += piece) {
      const size_t n = std::min(piece, fragments.size() - at);
      if (::write(fd, fragments.data() + at, n) != ssize_t(n)) return ended("not written");
      ::usleep(300000);
    }
    const size_t looksWhileWritten = lines().size();
    ::close(fd);
    std::string outcome;
    for (int i = 0; i < 400 && !fs::exists(real / "live.mov"); ++i) ::usleep(50000);
    ended("");
    const std::vector<std::string> seen = lines();
    for (size_t i = 0; i < std::min(looksWhileWritten, seen.size()); ++i)
      if (seen[i].rfind("movie", 0) == 0) outcome += "taken while written: " + seen[i] + "; ";
    if (std::count(seen.begin(), seen.end(), "movie " + (view / "live.mov").string()) != 1)
      outcome += "not recovered once after it was written";
    else if (std::abs(HeaderSeconds(real / "live.mov") - 3.0) > 0.05)
      outcome += "not whole";
    return outcome;
  });
  EXPECT_EQ(answer, "");
  EXPECT_EQ(Names(real), std::vector<std::string>{"live.mov"});
}

// A copier that pauses longer than the quiet time is taken in two: what it
// had written is made the movie, and what it writes after that comes under
// the leftover's name again, without a head. At the next look that rest is
// joined to the movie, in place: the movie holds the whole recording, every
// picture decoding, nothing said lost; the rest's name goes, and the join
// is said. Cut inside a fragment and between two; and a join killed after
// it put the rest after the movie's index is completed by the next look,
// the movie playing as before meanwhile.
TEST(MovieRecovery, TheRestOfACopyTakenInTwoIsJoinedToItsMovie) {
  const std::string fragments = KeptFragments(3.0);
  std::vector<size_t> moofs;
  for (const TopBox& b : TopBoxes(fragments))
    if (b.type == "moof") moofs.push_back(b.at);
  ASSERT_GT(moofs.size(), 4u);
  struct Row {
    const char* name;
    size_t cut;
    bool killed;
  } rows[] = {
      {"inside a fragment", fragments.size() / 3, false},
      {"between two fragments", moofs[moofs.size() / 2], false},
      {"killed as it joined", fragments.size() / 3, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path folder = testenv::MakeTempDir("halves");
    const fs::path leftover = folder / ".copied.mov.part", movie = folder / "copied.mov";
    testenv::WriteFile(leftover, fragments.substr(0, row.cut));
    std::vector<RecoveredRecording> found = RecoverRecordings(folder.string());
    ASSERT_EQ(found.size(), 1u);
    ASSERT_EQ(found[0].movie, movie.string()) << found[0].why;
    const double part = HeaderSeconds(movie);
    EXPECT_LT(part, 2.5);
    // The copier goes on: the rest under the leftover's name.
    testenv::WriteFile(leftover, fragments.substr(row.cut));
    if (row.killed) {
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        SetPlainMovieStepHook([](PlainMovieStep step) {
          if (step == PlainMovieStep::kIndexing) ::raise(SIGKILL);
        });
        RecoverRecordings(folder.string());
        ::_exit(3);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFSIGNALED(status)) << status;
      EXPECT_NEAR(HeaderSeconds(movie), part, 0.01) << "the movie does not play as before";
      EXPECT_TRUE(fs::exists(leftover));
    }
    found = RecoverRecordings(folder.string());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(found[0].joined) << found[0].why << " busy=" << found[0].busy << " removed=" << found[0].removed;
    EXPECT_EQ(found[0].movie, movie.string());
    EXPECT_EQ(found[0].unreadMs, 0);
    EXPECT_FALSE(fs::exists(leftover));
    EXPECT_NEAR(HeaderSeconds(movie), 3.0, 0.05) << "not the whole recording";
    EXPECT_EQ(mediatools::DecodeErrors(movie), "");
    EXPECT_EQ(Names(folder), std::vector<std::string>{"copied.mov"});
  }
}

// A copy a killed recovery left half-made is not left hidden for good:
// beside a leftover that is passed over (named before, unchanged) it goes
// all the same; with its leftover gone, it takes the leftover's name and is
// recovered as one (what its copy did not reach reads as damage).
TEST(MovieRecovery, ACopyAKilledRecoveryLeftIsNotLeftHiddenForGood) {
  const std::string fragments = KeptFragments(2.0);
  ASSERT_FALSE(fragments.empty());
  // Half made: the copy's length set, its second half not yet copied.
  std::string half = fragments;
  std::fill(half.begin() + long(half.size() / 2), half.end(), '\0');
  const fs::path folder = testenv::MakeTempDir("copies");
  const fs::path passed = folder / ".passed.mov.part";
  testenv::WriteFile(passed, std::string("not a recording, named before"));
  std::vector<RecoveredRecording> found = RecoverRecordings(folder.string());
  ASSERT_EQ(found.size(), 1u);
  const LeftoverIdentity named = found[0].identity;
  testenv::WriteFile(folder / ".passed.mov.part.a1B2c3.recovery-copy", std::string("not a recording, named before"));
  testenv::WriteFile(folder / ".gone.mov.part.Z9y8X7.recovery-copy", half);
  found = RecoverRecordings(folder.string(), 0, {named});
  ASSERT_EQ(found.size(), 2u);
  std::sort(found.begin(), found.end(), [](const auto& x, const auto& y) { return x.temporary < y.temporary; });
  EXPECT_EQ(found[0].temporary, (folder / ".gone.mov.part").string());
  EXPECT_EQ(found[0].movie, (folder / "gone.mov").string()) << found[0].why;
  EXPECT_TRUE(found[1].passedOver);
  EXPECT_EQ(Names(folder), (std::vector<std::string>{".passed.mov.part", "gone.mov"}));
}

// A leftover another machine's writer holds by a lock on its bytes alone
// (what a network file system passes on; the whole-file lock may stay
// local) is left to it, however quiet; once that lock goes it is taken.
TEST(MovieRecovery, ALeftoverWhoseBytesAWriterHoldsLockedIsLeftToIt) {
  const std::string fragments = KeptFragments(1.0);
  const fs::path folder = testenv::MakeTempDir("bytes");
  const fs::path leftover = folder / ".held.mov.part";
  testenv::WriteFile(leftover, fragments);
  const int writer = ::open(leftover.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  ASSERT_EQ(::fcntl(writer, F_OFD_SETLK, &lock), 0);
  EXPECT_TRUE(RecoverRecordings(folder.string()).empty());
  EXPECT_TRUE(testenv::ReadFile(leftover) == fragments);
  ::close(writer);
  const std::vector<RecoveredRecording> found = RecoverRecordings(folder.string());
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].movie, (folder / "held.mov").string()) << found[0].why;
}

}  // namespace
