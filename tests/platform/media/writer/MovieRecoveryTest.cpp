// Which files a recovery takes, and when: a leftover another program is
// still writing waits until it stays still; a movie kept as recorded is
// finished under its own name; the copy a killed recovery left goes; a
// leftover of the user's that cannot be read is named, another's is not.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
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
#include <string>
#include <vector>

#include "MediaTools.h"
#include "MovieHeader.h"
#include "NoPermissionOverride.h"
#include "recovery/FileLease.h"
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

// Longer than any time a copy could be expected to stall.
constexpr int64_t kQuietMs = 60000;

// A date of ten minutes ago: far longer than any wait for stillness.
void Backdate(int fd) {
  timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const timespec times[2] = {now, {now.tv_sec - 600, 0}};
  ::futimens(fd, times);
}

void Backdate(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  Backdate(fd);
  ::close(fd);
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

// Where the file system grants no lease, time must tell: a leftover changed
// a moment ago is left, one that has not changed for long is taken.
TEST(MovieRecovery, WhereNoLeaseIsGrantedOnlyALeftoverStillForLongIsTaken) {
  const std::string fragments = KeptFragments(2.0);
  ASSERT_FALSE(fragments.empty());
  const fs::path folder = testenv::MakeTempDir("unleased");
  const fs::path leftover = folder / ".unleased.mov.part";
  testenv::WriteFile(leftover, fragments);
  FileLease::RefuseForTests(true);
  std::vector<RecoveredRecording> found = RecoverRecordings(folder.string(), kQuietMs);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_TRUE(found[0].busy);
  EXPECT_TRUE(testenv::ReadFile(leftover) == fragments);
  Backdate(leftover);
  found = RecoverRecordings(folder.string(), kQuietMs);
  FileLease::RefuseForTests(false);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].movie, (folder / "unleased.mov").string()) << found[0].why;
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
    Backdate(leftover);
    FileLease::RefuseForTests(!c.leases);
    int came = 0;
    SetPlainMovieStepHook([&](PlainMovieStep step) {
      if (step == c.step && came++ == 0) {
        EXPECT_TRUE(AnotherProgramWrites(leftover, c.added));
      }
    });
    std::vector<RecoveredRecording> found = RecoverRecordings(folder.string(), kQuietMs);
    SetPlainMovieStepHook(nullptr);
    EXPECT_EQ(came, 1);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(found[0].busy) << found[0].why;
    EXPECT_EQ(found[0].movie, "");
    EXPECT_FALSE(fs::exists(folder / "come.mov"));
    if (c.step == PlainMovieStep::kTaking) {
      EXPECT_TRUE(testenv::ReadFile(leftover) == fragments + c.added) << "the leftover was changed";
    }
    Backdate(leftover);
    found = RecoverRecordings(folder.string(), kQuietMs);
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
  Backdate(leftover);
  SetPlainMovieStepHook([&](PlainMovieStep step) {
    if (step == PlainMovieStep::kListed) Append(leftover, fragments.substr(first.size()));
  });
  std::vector<RecoveredRecording> found = RecoverRecordings(folder.string(), kQuietMs);
  SetPlainMovieStepHook(nullptr);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_TRUE(found[0].busy) << found[0].why;
  EXPECT_TRUE(testenv::ReadFile(leftover) == fragments);
  found = RecoverRecordings(folder.string(), kQuietMs);
  ASSERT_EQ(found.size(), 1u);
  ASSERT_EQ(found[0].movie, (folder / "listed.mov").string()) << found[0].why;
  EXPECT_NEAR(HeaderSeconds(found[0].movie), 2.0, 0.05) << "not the whole leftover";
}

// A recording killed in its first moments holds nothing recorded: its file
// is empty, or holds only what the writer writes before the first fragment
// (cut anywhere). It goes, and nothing is said of it. A leftover with
// anything else after the file type stays, and so does a file that does not
// begin as ours.
TEST(MovieRecovery, ALeftoverThatHoldsNothingRecordedIsRemovedWithoutAWord) {
  const std::string fragments = KeptFragments(1.0);
  const std::vector<TopBox> boxes = TopBoxes(fragments);
  ASSERT_GE(boxes.size(), 4u);
  ASSERT_EQ(boxes[0].type, "ftyp");
  ASSERT_EQ(boxes[2].type, "moov");
  ASSERT_EQ(boxes[3].type, "moof");
  const size_t typeEnd = boxes[0].size, moovAt = boxes[2].at, moofAt = boxes[3].at;
  std::string zeroed = fragments.substr(0, moovAt);
  std::fill(zeroed.begin() + long(typeEnd), zeroed.end(), '\0');  // the reserved box before it was marked
  struct Case {
    const char* name;
    std::string bytes;
    bool removed;
  } cases[] = {
      {"empty", "", true},
      {"file type", fragments.substr(0, typeEnd), true},
      {"file type cut", fragments.substr(0, typeEnd - 3), true},
      {"reserved box unmarked", zeroed, true},
      {"reserved box", fragments.substr(0, moovAt), true},
      {"movie box cut", fragments.substr(0, moovAt + 100), true},
      {"movie box", fragments.substr(0, moofAt), true},
      {"fragment header begun", fragments.substr(0, moofAt + 4), true},
      {"another box", fragments.substr(0, moovAt) + std::string("\0\0\0\x10skip12345678", 16), false},
      {"another program's file type", std::string("\0\0\0\x14" "ftypisom\0\0\0\0isom", 20), false},
  };
  const fs::path folder = testenv::MakeTempDir("nothing");
  for (const Case& c : cases) testenv::WriteFile(folder / (std::string(".") + c.name + ".mov.part"), c.bytes);
  std::vector<RecoveredRecording> found = RecoverRecordings(folder.string(), kQuietMs);
  for (const Case& c : cases) {
    const fs::path path = folder / (std::string(".") + c.name + ".mov.part");
    EXPECT_EQ(fs::exists(path), !c.removed) << c.name;
    const auto r = std::find_if(found.begin(), found.end(), [&](const RecoveredRecording& f) { return f.temporary == path; });
    if (c.removed) {
      ASSERT_NE(r, found.end()) << c.name;
      EXPECT_TRUE(r->removed) << c.name;
      EXPECT_EQ(r->why, "") << c.name;
    } else {
      EXPECT_TRUE(testenv::ReadFile(path) == c.bytes) << c.name;
    }
  }
  EXPECT_EQ(fs::exists(folder / ".fragment header begun.mov.part"), false);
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
  Backdate(leftover);
  std::vector<RecoveredRecording> found = RecoverRecordings(folder.string(), kQuietMs);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_TRUE(found[0].lasting);
  EXPECT_NE(found[0].why, "");
  struct stat st {};
  ASSERT_EQ(::stat(leftover.c_str(), &st), 0);
  EXPECT_EQ(found[0].identity.inode, uint64_t(st.st_ino));
  EXPECT_EQ(found[0].identity.size, int64_t(boxes.size()));
  const LeftoverIdentity identity = found[0].identity;

  found = RecoverRecordings(folder.string(), kQuietMs, {identity});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_TRUE(found[0].passedOver);
  EXPECT_EQ(found[0].why, "");

  Append(leftover, std::string("\0\0\0\x08" "free", 8));
  Backdate(leftover);
  found = RecoverRecordings(folder.string(), kQuietMs, {identity});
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
  Backdate(movie);
  const std::vector<RecoveredRecording> found = RecoverRecordings(folder.string(), kQuietMs);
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
// else, the writer's movie box and fragments after another's head; a user's copy of a leftover beside it (".part.backup", and a name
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
      // Whole fragments, but after a file type and room of another's.
      {".foreign.mov.part", std::string("\0\0\0\x14" "ftypisom\0\0\x02\0" "isom", 20) +
                                std::string("\0\0\0\x10" "skip" "another!", 16) + fragments.substr(36)},
  };
  const std::vector<std::pair<std::string, std::string>> beside = {
      {".Talvexa_Movie0.mov.part.backup", fragments},
      {".Talvexa_Movie0.mov.part.backup.old", fragments},
      {".Talvexa_Movie0.mov.part.a1b2c3", fragments},
  };
  for (const auto& [name, bytes] : named) testenv::WriteFile(folder / name, bytes);
  for (const auto& [name, bytes] : beside) testenv::WriteFile(folder / name, bytes);
  testenv::WriteFile(folder / ".Talvexa_Movie0.mov.part", fragments);

  std::vector<RecoveredRecording> found = RecoverRecordings(folder.string());
  ASSERT_EQ(found.size(), named.size() + 1);
  std::vector<LeftoverIdentity> told;
  for (const RecoveredRecording& r : found) {
    const std::string name = fs::path(r.temporary).filename().string();
    SCOPED_TRACE(name);
    if (name == ".Talvexa_Movie0.mov.part") {
      EXPECT_EQ(r.movie, (folder / "Talvexa_Movie0.mov").string()) << r.why;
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
// writes (a copier that opens, appends and closes): the lease sees no one
// while it is closed, but the leftover has not stayed as it is for the
// quiet time: it is left untouched at every look while the copy goes on,
// and recovered whole once it has been quiet.
TEST(MovieRecovery, ACopierThatClosesBetweenWritesIsWaitedForAndItsCopyRecoveredWhole) {
  const std::string fragments = KeptFragments(3.0);
  ASSERT_GT(fragments.size(), 60000u);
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
      if (fd < 0 || ::write(fd, fragments.data() + at, n) != ssize_t(n) || ::close(fd) != 0) ::_exit(2);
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
  const std::string answer = testenv::InAMountNamespace([&]() -> std::string {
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
    if (testenv::ReadFile("/proc/self/mountinfo").find(" " + view.string() + " ") == std::string::npos)
      return "the view was not mounted";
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
    ::umount2(view.c_str(), MNT_DETACH);
    ::kill(fuse, SIGTERM);
    ::waitpid(fuse, nullptr, 0);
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

}  // namespace
