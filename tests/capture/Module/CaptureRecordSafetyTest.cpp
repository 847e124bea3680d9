// A recording that cannot begin says so as a photo that cannot be saved
// does, and one that a program that died left unfinished is made into a
// movie when the program starts, and the user is told.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "CaptureModuleFixture.h"
#include "FileSizeLimit.h"
#include "MediaTools.h"
#include "NoPermissionOverride.h"
#include "TestEnvironment.h"
#include "qel/QelHeadless.h"
#include "media/MovieRecovery.h"
#include "qel/QelWideText.h"

namespace fs = std::filesystem;
namespace hl = qel::headless;

namespace {

// What the writer writes when a movie begins fits in this; its first
// picture does not.
constexpr rlim_t kMovieStartBytes = 8192;

// The files of the capture folder but the album's thumbnail database.
std::vector<std::string> CaptureFiles(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("ZylORVThumb.db", 0) != 0) names.push_back(name);
  }
  return names;
}

// The staged bundle tree, but for the capture module's Module.xml, which
// asks for `megabytes` of free disk space while recording: every other file
// is the staged one, through a link.
fs::path StageAskingForFreeSpace(const std::string& megabytes) {
  const fs::path stage = testenv::StageDir() / "Dunsellow.app" / "Contents";
  const fs::path app = testenv::MakeTempDir("app") / "Dunsellow.app";
  const fs::path contents = app / "Contents";
  fs::create_directories(contents / "Modules" / "Capture");
  for (const auto& e : fs::directory_iterator(stage))
    if (e.path().filename() != "Modules") fs::create_directory_symlink(e.path(), contents / e.path().filename());
  for (const auto& e : fs::directory_iterator(stage / "Modules"))
    if (e.path().filename() != "Capture")
      fs::create_directory_symlink(e.path(), contents / "Modules" / e.path().filename());
  for (const auto& e : fs::directory_iterator(stage / "Modules" / "Capture")) {
    const fs::path to = contents / "Modules" / "Capture" / e.path().filename();
    if (e.path().filename() != "Module.xml") {
      fs::create_symlink(e.path(), to);
      continue;
    }
    std::string xml = testenv::ReadFile(e.path());
    const std::string from = "<NeedFreeDiskSpace Space=\"";
    const size_t at = xml.find(from);
    if (at == std::string::npos) return {};
    xml.replace(at + from.size(), xml.find('"', at + from.size()) - at - from.size(), megabytes);
    testenv::WriteFile(to, xml);
  }
  return app;
}

// The capture page of a bundle that asks for more free space than any disk
// has: its check stops a recording at its first look.
class CaptureFreeSpaceTest : public CaptureModuleTest {
 protected:
  void StartCapture() {
    const fs::path app = StageAskingForFreeSpace("4000000000");
    ASSERT_FALSE(app.empty());
    ::setenv("DUNSELLOW_BUNDLE", app.c_str(), 1);
    SeedPreferences("{\"bWithAudio\": 0}");
    Start();
    LaunchCapture();
    ASSERT_TRUE(WaitForPicture());
  }
};

// The disk fills: the free-space check stops the recording at once, and
// the writes of its finish fail (the kernel's file size limit stands in).
// One window says what became of the movie; the check says no more.
TEST_F(CaptureFreeSpaceTest, ADiskFullStopShowsOneWindow) {
  ASSERT_NO_FATAL_FAILURE(StartCapture());
  std::vector<std::u16string> said;
  bool told = false;
  {
    // Room for the movie's start, not for its first picture.
    testenv::FileSizeLimit limit(kMovieStartBytes);
    ASSERT_TRUE(limit.Set());
    for (int i = 0; i < 2; ++i) {
      hl::AnswerNextModalBy([&](CQelWindow* w) {
        limit.Lift();
        said.push_back(hl::Read(w, "text_Msg").text);
      }, "butn_OK");
    }
    Command(u"-Capture/Record");
    told = WaitFor([&] { return !said.empty(); });
  }
  ASSERT_TRUE(told);
  Pump();
  ASSERT_EQ(Trace("capture recording ").size(), 1u) << "the movie did not begin";
  // The file size limit refuses the writes; the disk still has room.
  EXPECT_EQ(said, (std::vector<std::u16string>{u"The disk refused to write the movie, so the recording was stopped. "
                                               u"Nothing of it could be kept."}));
  EXPECT_EQ(Find("chck_video")->Check(), 0);
  hl::ClearModalAnswers();
}

// The free-space check stops a recording that has room to be kept: the one
// window names the movie, as every other stop does.
TEST_F(CaptureFreeSpaceTest, AFreeSpaceStopNamesTheMovieItKept) {
  ASSERT_NO_FATAL_FAILURE(StartCapture());
  std::vector<std::u16string> said;
  for (int i = 0; i < 2; ++i)
    hl::AnswerNextModalBy([&](CQelWindow* w) { said.push_back(hl::Read(w, "text_Msg").text); }, "butn_OK");
  Command(u"-Capture/Record");
  ASSERT_TRUE(WaitFor([&] { return !said.empty(); }));
  Pump();
  const std::vector<std::string> movies = Trace("capture movie ");
  ASSERT_EQ(movies.size(), 1u);
  const fs::path movie = movies[0].substr(std::string("capture movie ").size());
  EXPECT_TRUE(fs::exists(movie));
  EXPECT_EQ(said, (std::vector<std::u16string>{u"There is not enough free space on the disk for the recording, so it "
                                               u"was stopped. What was recorded until then was kept: \u2068" +
                                               QelFromUTF8(movie.filename().string()) + u"\u2069."}));
  hl::ClearModalAnswers();
}

// The Capture folder can no longer be written when the recording stops:
// the movie cannot take its name and waits whole under its hidden one. The
// window says so and what to do; once the folder can be written, the next
// start's recovery gives the movie its name.
TEST_F(CaptureModuleTest, AMovieThatCannotTakeItsNameWaitsHiddenForTheNextStart) {
  SeedPreferences("{\"bWithAudio\": 0}");
  Start();
  LaunchCapture();
  ASSERT_TRUE(WaitForPicture());
  Command(u"-Capture/Record");
  const fs::path folder = MediaFolder() / "Capture";
  const fs::path movie = folder / "Talvexa_Movie0.mov";
  ASSERT_EQ(Trace("capture recording "), std::vector<std::string>{"capture recording " + movie.string()});
  WaitFor([] { return false; }, 1);
  std::u16string said;
  hl::AnswerNextModalBy([&said](CQelWindow* w) { said = hl::Read(w, "text_Msg").text; }, "butn_OK");
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  {
    testenv::NoPermissionOverride asAUser;
    Command(u"-Capture/Record");
  }
  fs::permissions(folder, fs::perms::owner_all);
  // The folder and the movie set apart, as in every stop message.
  EXPECT_EQ(said, u"The movie could not take its name in \u2068" + QelFromUTF8(folder.string()) +
                      u"\u2069, so it is kept there as a hidden file for now. Make the folder writable: at the next "
                      u"start the movie comes back as \u2068" + QelFromUTF8(movie.filename().string()) + u"\u2069.");
  EXPECT_EQ(Find("chck_video")->Check(), 0);
  EXPECT_FALSE(fs::exists(movie));
  const std::vector<media::RecoveredRecording> found = media::RecoverRecordings(folder.string());
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].movie, movie.string()) << found[0].why;
  EXPECT_TRUE(found[0].namedLate) << "not told apart from a recording the program stopped in";
  EXPECT_GT(std::atof(mediatools::ProbeResult(movie).Stream("video", "duration").c_str()), 0.5);
  EXPECT_EQ(mediatools::DecodeErrors(movie), "");
}

// Not even the start of a movie fits on the disk (the kernel's file size
// limit stands in for a full disk): the click on Record says so in a window
// and the record button stays off.
TEST_F(CaptureModuleTest, ARecordingThatCannotBeginSaysSoInAWindow) {
  SeedPreferences("{\"bWithAudio\": 0}");
  Start();
  LaunchCapture();
  ASSERT_TRUE(WaitForPicture());
  const fs::path name = NextName("Talvexa_Movie", "VideoFileNum", ".mov");
  std::u16string message;
  int check = -1;
  hl::AnswerNextModalBy([&](CQelWindow* w) {
    message = hl::Read(w, "text_Msg").text;
    check = Find("chck_video")->Check();
  }, "butn_OK");
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit none = old;
  none.rlim_cur = 16;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &none), 0);
  Command(u"-Capture/Record");
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, SIG_DFL);
  Pump();

  const fs::path folder = MediaFolder() / "Capture";
  EXPECT_EQ(message, u"The movie could not be recorded in \u2068" + QelFromUTF8(folder.string()) +
                         u"\u2069. Check that the disk has room and that the folder can be written.");
  EXPECT_EQ(check, 0) << "the record button is off while the message is up";
  EXPECT_EQ(Find("chck_video")->Check(), 0);
  EXPECT_TRUE(Enabled("butn_image"));
  EXPECT_TRUE(CaptureFiles(folder).empty()) << CaptureFiles(folder).front();

  // With room again, the next click records, under the number the failed
  // one did not use.
  Command(u"-Capture/Record");
  EXPECT_EQ(Find("chck_video")->Check(), 1);
  WaitFor([] { return false; }, 1);
  Command(u"-Capture/Record");
  ASSERT_EQ(Trace("capture movie ").size(), 1u);
  EXPECT_EQ(fs::path(Trace("capture movie ")[0].substr(std::string("capture movie ").size())), name);
}

// The media folder renamed while the program runs: the next photo and the
// next recording say it has gone and are not taken; no empty folder of the
// old name is made, so the user's photos stay in the one folder.
TEST_F(CaptureModuleTest, AMediaFolderGoneWhileRunningIsSaidAndNotMadeAgain) {
  SeedPreferences("{\"bWithAudio\": 0}");
  Start();
  LaunchCapture();
  ASSERT_TRUE(WaitForPicture());
  ASSERT_FALSE(Photo().empty());
  const fs::path moved = MediaFolder().string() + " (moved)";
  fs::rename(MediaFolder(), moved);
  const std::u16string gone = u"The media folder \u2068" + QelFromUTF8(MediaFolder().string()) +
                              u"\u2069 is no longer there: it was renamed, moved or removed while the program ran, "
                              u"or its disk was taken out.";
  std::u16string photoSaid, movieSaid;
  hl::AnswerNextModalBy([&](CQelWindow* w) { photoSaid = hl::Read(w, "text_Msg").text; }, "butn_OK");
  EXPECT_TRUE(Photo().empty());
  hl::AnswerNextModalBy([&](CQelWindow* w) { movieSaid = hl::Read(w, "text_Msg").text; }, "butn_OK");
  Command(u"-Capture/Record");
  Pump();
  EXPECT_EQ(hl::PendingModalAnswers(), 0u) << "nothing was said";
  hl::ClearModalAnswers();
  EXPECT_EQ(photoSaid, gone + u" The photo was not taken. Choose the media folder again in Options.");
  EXPECT_EQ(movieSaid, gone + u" Nothing was recorded. Choose the media folder again in Options.");
  EXPECT_EQ(Find("chck_video")->Check(), 0);
  EXPECT_FALSE(fs::exists(MediaFolder()));
  EXPECT_EQ(CaptureFiles(moved / "Capture").size(), 1u);
}

// What a recording killed part-way leaves: its fragments under a hidden
// temporary name, the last one cut.
TEST_F(CaptureModuleTest, AnUnfinishedRecordingIsMadeIntoAMovieAtTheStartAndTheUserIsTold) {
  const fs::path folder = MediaFolder() / "Capture";
  fs::create_directories(folder);
  const fs::path left = folder / ".Talvexa_Movie7.mov.part";
  ASSERT_TRUE(mediatools::WriteUnfinishedRecording(left, 3));

  std::u16string message;
  hl::AnswerNextModalBy([&message](CQelWindow* w) { message = hl::Read(w, "text_Msg").text; }, "butn_OK");
  Start();
  LaunchCapture();
  ASSERT_TRUE(WaitFor([&] { return !message.empty(); }));
  EXPECT_EQ(message, u"A movie was being recorded when the program stopped. What was recorded until then was kept: "
                     u"\u2068Talvexa_Movie7.mov\u2069.");
  const fs::path movie = folder / "Talvexa_Movie7.mov";
  ASSERT_TRUE(fs::exists(movie));
  EXPECT_FALSE(fs::exists(left));
  EXPECT_EQ(Trace("capture recovered ").size(), 1u);
  const double seconds = std::atof(mediatools::ProbeResult(movie).Stream("video", "duration").c_str());
  EXPECT_GT(seconds, 1.5);
  EXPECT_LT(seconds, 3.0);
  EXPECT_EQ(mediatools::DecodeErrors(movie), "");
  // The album shows it as any movie.
  EXPECT_TRUE(WaitFor([this] { return !Trace("capture thumbnail made Talvexa_Movie7.mov").empty(); }));
}

// A leftover that cannot be made into a movie (its parts are there, but they
// hold no track) stays as it is for another try, which the user is told,
// and keeps its movie's name: the next recording takes the next one.
TEST_F(CaptureModuleTest, ALeftoverThatIsNoMovieIsKeptAndItsNameIsNotTaken) {
  const fs::path folder = MediaFolder() / "Capture";
  fs::create_directories(folder);
  std::string boxes;
  for (const char* type : {"ftyp", "moov", "moof", "mdat"}) boxes += std::string("\0\0\0\x10", 4) + type + std::string("qt  \0\0\0\0", 8);
  const fs::path left = folder / ".Talvexa_Movie0.mov.part";
  testenv::WriteFile(left, boxes);
  SeedPreferences("{\"bWithAudio\": 0}");
  std::u16string told;
  hl::AnswerNextModalBy([&told](CQelWindow* w) { told = hl::Read(w, "text_Msg").text; }, "butn_OK");
  Start();
  LaunchCapture();
  ASSERT_TRUE(WaitFor([&] { return !told.empty(); }));
  EXPECT_EQ(Trace("capture could not recover ").size(), 1u);
  EXPECT_NE(told.find(u"Talvexa_Movie0.mov"), std::u16string::npos) << QelToUTF8(told);
  EXPECT_NE(told.find(u"not named again unless it changes"), std::u16string::npos) << QelToUTF8(told);
  ASSERT_TRUE(WaitForPicture());
  std::u16string said;  // nothing is to be said
  hl::AnswerNextModalBy([&said](CQelWindow* w) { said = hl::Read(w, "text_Msg").text; }, "butn_OK");
  Command(u"-Capture/Record");
  WaitFor([] { return false; }, 1);
  Command(u"-Capture/Record");
  EXPECT_EQ(QelToUTF8(said), "");
  EXPECT_EQ(Trace("capture movie "), std::vector<std::string>{"capture movie " + (folder / "Talvexa_Movie1.mov").string()});
  EXPECT_EQ(testenv::ReadFile(left), boxes);
  EXPECT_FALSE(fs::exists(folder / "Talvexa_Movie0.mov"));
}

// A file takes the movie's name while it is recorded: the movie takes the
// next free name, which the album is handed, and the file stays as it was.
TEST_F(CaptureModuleTest, AFileThatTookTheMoviesNameMeanwhileKeepsIt) {
  SeedPreferences("{\"bWithAudio\": 0}");
  Start();
  LaunchCapture();
  ASSERT_TRUE(WaitForPicture());
  Command(u"-Capture/Record");
  const std::vector<std::string> recording = Trace("capture recording ");
  ASSERT_EQ(recording.size(), 1u);
  const fs::path taken = recording[0].substr(std::string("capture recording ").size());
  testenv::WriteFile(taken, "came meanwhile");
  WaitFor([] { return false; }, 1);
  Command(u"-Capture/Record");
  const fs::path movie = taken.parent_path() / (taken.stem().string() + " (2).mov");
  EXPECT_EQ(Trace("capture movie "), std::vector<std::string>{"capture movie " + movie.string()});
  EXPECT_EQ(testenv::ReadFile(taken), "came meanwhile");
  EXPECT_GT(std::atof(mediatools::ProbeResult(movie).Stream("video", "duration").c_str()), 0.5);
}

// The media folder on a disk of its own that really fills while a movie is
// recorded (another program takes its last bytes): the page says there was
// no room, never that the disk refused to write. The disk is a small tmpfs in
// a mount namespace of this thread's own, which every thread the program
// starts from now on shares.
class CaptureDiskFullTest : public CaptureModuleTest {
 protected:
  void TearDown() override {
    CaptureModuleTest::TearDown();
    if (mounted_) ::umount2(MediaFolder().c_str(), MNT_DETACH);
  }
  bool mounted_ = false;
};

TEST_F(CaptureDiskFullTest, ADiskThatFillsWhileRecordingIsSaidToHaveNoRoom) {
  fs::create_directories(MediaFolder());
  ASSERT_EQ(::unshare(CLONE_NEWNS), 0) << std::strerror(errno);
  ASSERT_EQ(::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) << std::strerror(errno);
  mounted_ = ::mount("tmpfs", MediaFolder().c_str(), "tmpfs", 0, "size=96m") == 0;
  ASSERT_TRUE(mounted_) << std::strerror(errno);
  // The page's own check of free room would stop the recording first.
  const fs::path app = StageAskingForFreeSpace("0");
  ASSERT_FALSE(app.empty());
  ::setenv("DUNSELLOW_BUNDLE", app.c_str(), 1);
  SeedPreferences("{\"bWithAudio\": 0, \"VideoFileQuality\": 100}");
  Start();
  LaunchCapture();
  ASSERT_TRUE(WaitForPicture());
  std::u16string said;
  hl::AnswerNextModalBy([&said](CQelWindow* w) { said = hl::Read(w, "text_Msg").text; }, "butn_OK");
  Command(u"-Capture/Record");
  const std::vector<std::string> recording = Trace("capture recording ");
  ASSERT_EQ(recording.size(), 1u);
  const fs::path movie = recording[0].substr(std::string("capture recording ").size());
  const fs::path file = movie.parent_path() / ("." + movie.filename().string() + ".part");
  ASSERT_TRUE(WaitFor([&] {
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    return !ec && size > 1024 * 1024;
  }, 120));
  // Another program takes every byte left.
  const int filler = ::open((MediaFolder() / "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(filler, 0);
  const std::string block(1 << 16, 'x');
  for (size_t piece = block.size(); piece > 0;)
    if (::write(filler, block.data(), piece) < 0) piece /= 2;
  ::close(filler);
  ASSERT_TRUE(WaitFor([&] { return !said.empty(); }, 120)) << "the page never noticed the full disk";
  const std::u16string name = u"\u2068" + QelFromUTF8(movie.filename().string()) + u"\u2069";
  const std::u16string noRoomStopped =
      u"There was no more room on the disk, so the recording was stopped. What was recorded until then was kept: " +
      name + u".";
  const std::u16string noRoomKept = u"There was no room on the disk to finish the movie, so it was kept as it was "
                                    u"recorded: " + name + u". It plays, but some programs may not show its length "
                                    u"until the program finishes it at a later start, once the disk has room.";
  // The page's own look at the free room, once a second, may see the full
  // disk before the writer meets it (a busy machine): no room is said then too.
  const std::u16string freeRoomStopped =
      u"There is not enough free space on the disk for the recording, so it was stopped. What was recorded until "
      u"then was kept: " + name + u".";
  EXPECT_TRUE(said == noRoomStopped || said == noRoomKept || said == freeRoomStopped) << QelToUTF8(said);
  EXPECT_EQ(said.find(u"refused"), std::u16string::npos) << QelToUTF8(said);
  EXPECT_EQ(Find("chck_video")->Check(), 0);
  hl::ClearModalAnswers();
  // Whichever said it, what was recorded plays under the movie's name.
  const std::vector<std::string> kept = Trace("capture movie ");
  ASSERT_FALSE(kept.empty());
  EXPECT_EQ(kept[0], "capture movie " + movie.string());
  EXPECT_GT(std::atof(mediatools::ProbeResult(movie).Stream("video", "duration").c_str()), 0.5);
}

}  // namespace
