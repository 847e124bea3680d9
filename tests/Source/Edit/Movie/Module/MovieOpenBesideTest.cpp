// A movie that takes long to open (a slow disk or network folder, stood in
// for by holding every movie's open until the test lets it go): the edit
// page says that it is opening the movie, keeps the movie's controls off
// and goes on answering; another item chosen, the album read again or the
// module closed give the open up at once. The open ran on the window's
// thread: the page answered nothing until the movie was open.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>
#include <utime.h>

#include <filesystem>
#include <string>
#include <vector>

#include "EditModuleFixture.h"
#include "HangGuard.h"
#include "LoopWait.h"
#include "TestEnvironment.h"
#include "qel/QelHeadless.h"
#include "qel/QelWideText.h"

namespace fs = std::filesystem;
namespace hl = qel::headless;

namespace {

using Names = std::vector<std::string>;
using testenv::DescriptorsOn;
using testenv::HangGuard;
using testloop::PumpUntil;

class MovieOpenBeside : public EditModuleTest {
 protected:
  void SetUp() override {
    EditModuleTest::SetUp();
    hold_ = testenv::MakeTempDir("hold") / "hold";
    ::setenv("DUNSELLOW_HOLD_OPEN", hold_.c_str(), 1);
  }
  void TearDown() override {
    Hold(false);  // an open left held ends, whatever the test did
    EditModuleTest::TearDown();
    ::unsetenv("DUNSELLOW_HOLD_OPEN");
  }
  void Hold(bool on) {
    if (on) testenv::WriteFile(hold_, "");
    else fs::remove(hold_);
  }
  // The page shows the open of `name` under way, the movie's controls off.
  ::testing::AssertionResult ShowsOpening(const std::string& name) {
    qel::Element* note = Find("view_Opening");
    const std::u16string said = u"Opening \u201C\u2068" + QelFromUTF8(name) + u"\u2069\u201D\u2026";
    if (!Shown("vcata1") || !note || !note->EffectivelyVisible() || note->Text() != said)
      return ::testing::AssertionFailure() << "the note reads \"" << QelToUTF8(note ? note->Text() : u"") << "\"";
    for (const char* control : {"chck_Playpause", "butn_Back", "butn_Capture", "hscrl_PlayProgress", "butn_CropLeft",
                                "butn_CropRight", "hscrl_1", "hscrl_2", "butn_Saveas", "butn_Save"}) {
      if (On(control)) return ::testing::AssertionFailure() << control << " is on";
    }
    return ::testing::AssertionSuccess();
  }
  // A control of the edit page (the capture module has a snapshot button too).
  bool On(const char* name) {
    qel::Element* page = Find("cata_editpage");
    qel::Element* e = page ? page->FindByName(name, true) : nullptr;
    return e && e->EffectivelyEnabled();
  }
  // The file dated now: the album makes its thumbnail anew.
  static void Touch(const fs::path& path) { ASSERT_EQ(::utime(path.c_str(), nullptr), 0); }

  fs::path hold_;
};

}  // namespace

TEST_F(MovieOpenBeside, ThePageSaysItIsOpeningAnswersAndAnotherChoiceGivesTheOpenUp) {
  const fs::path a = MakeMovie("a.mov");
  const fs::path b = MakeMovie("b.mov");
  MakePhoto("p.jpg", 0, 90, 0);
  Start();
  LaunchEdit();
  ASSERT_EQ(AlbumNames(), (Names{"p.jpg", "b.mov", "a.mov"}));
  ASSERT_TRUE(WaitForThumbnails());

  Hold(true);
  ASSERT_TRUE(PressItem(1));
  EXPECT_TRUE(ShowsOpening("b.mov"));
  EXPECT_TRUE(PumpUntil([&] { return DescriptorsOn(b) == 1; })) << "b.mov is not being read";
  // Another movie chosen meanwhile: the click is answered, b.mov given up.
  ASSERT_TRUE(PressItem(2));
  EXPECT_EQ(Current(), "a.mov");
  EXPECT_TRUE(ShowsOpening("a.mov"));
  EXPECT_TRUE(PumpUntil([&] { return DescriptorsOn(b) == 0 && DescriptorsOn(a) == 1; }))
      << "b.mov " << DescriptorsOn(b) << ", a.mov " << DescriptorsOn(a);
  EXPECT_EQ(Trace("edit movie open given up"), (Names{"edit movie open given up b.mov"}));

  // Let go, the movie chosen last opens, with its controls.
  Hold(false);
  ASSERT_TRUE(MovieOpened());
  EXPECT_EQ(Trace("edit movie opened"), (Names{"edit movie opened a.mov"}));
  EXPECT_FALSE(Shown("view_Opening"));
  EXPECT_TRUE(Shown("view_PreviewFrame"));
  for (const char* control : {"chck_Playpause", "butn_Capture", "butn_CropLeft", "hscrl_1", "butn_Saveas"})
    EXPECT_TRUE(On(control)) << control;
  EXPECT_EQ(Find("view_Duration")->Text(), u"00:00:02");
  EXPECT_EQ(DescriptorsOn(b), 0);
  // Play opens nothing more: it plays at once, the disk as slow as it was.
  Hold(true);
  {
    HangGuard guard([this] { Hold(false); });
    ASSERT_TRUE(hl::Click(&Frame(), "chck_Playpause"));
    EXPECT_TRUE(guard.CameBack()) << "Play opened the movie again";
  }
  EXPECT_EQ(hl::Read(&Frame(), "chck_Playpause").check, 1);
  ASSERT_TRUE(hl::Click(&Frame(), "chck_Playpause"));
  Hold(false);

  // A photo chosen during an open: given up too, and the photo shown with
  // the buttons the photo editor uses.
  Hold(true);
  ASSERT_TRUE(PressItem(1));
  EXPECT_TRUE(ShowsOpening("b.mov"));
  ASSERT_TRUE(PressItem(0));
  EXPECT_FALSE(Shown("view_Opening"));
  EXPECT_TRUE(Shown("cata_view"));
  EXPECT_TRUE(On("butn_Saveas"));
  EXPECT_TRUE(On("hscrl_1"));
  EXPECT_TRUE(PumpUntil([&] { return DescriptorsOn(b) == 0; }));
  EXPECT_EQ(Trace("edit movie opened"), (Names{"edit movie opened a.mov"}));
}

// A file that is no movie is refused as a damaged movie is: the movie area
// stays black, and the controls of the movie shown before are off.
TEST_F(MovieOpenBeside, AMovieThatCannotBeOpenedLeavesTheMovieControlsOff) {
  MakeMovie("good.mov");
  MakeFile("broken.mov", "not a movie at all");
  Start();
  LaunchEdit();
  ASSERT_EQ(AlbumNames(), (Names{"broken.mov", "good.mov"}));
  ASSERT_TRUE(MovieOpened());
  EXPECT_EQ(Trace("edit movie cannot be opened"), (Names{"edit movie cannot be opened broken.mov"}));
  ASSERT_TRUE(PressItem(1));
  ASSERT_TRUE(MovieOpened());
  ASSERT_TRUE(On("chck_Playpause"));
  ASSERT_TRUE(PressItem(0));
  ASSERT_TRUE(MovieOpened());
  EXPECT_EQ(Trace("edit movie cannot be opened").size(), 2u);
  EXPECT_TRUE(Shown("vcata1"));
  EXPECT_FALSE(Shown("view_PreviewFrame"));
  for (const char* control : {"chck_Playpause", "butn_Capture", "butn_CropLeft", "hscrl_1", "butn_Saveas"})
    EXPECT_FALSE(On(control)) << control;
  EXPECT_EQ(Find("view_Duration")->Text(), u"00:00:00");
}

// The module closed during an open ends at once, whether or not the album
// is reading the movie for its thumbnail meanwhile; the file is let go. The
// editor reads the movie through the album's open of it: one open of the
// file (the editor's was a second whole open of a long recording).
TEST_F(MovieOpenBeside, ClosingTheModuleDuringTheOpenGivesItUp) {
  const fs::path m = MakeMovie("m.mov");
  MakePhoto("p.jpg", 0, 0, 90);
  Start();
  for (const bool afterTheAlbum : {false, true}) {
    SCOPED_TRACE(afterTheAlbum ? "beside the album's open" : "alone");
    if (!afterTheAlbum) {
      LaunchEdit();
      ASSERT_TRUE(WaitForThumbnails());
      Hold(true);
    } else {
      // The movie written again needs a new thumbnail: the album reads it
      // for that and is held there.
      MakeMovie("m.mov");
      MakePhoto("p.jpg", 0, 0, 90);
      Hold(true);
      LaunchEdit();
    }
    ASSERT_EQ(AlbumNames(), (Names{"p.jpg", "m.mov"}));
    if (afterTheAlbum) {
      ASSERT_TRUE(PumpUntil([&] { return DescriptorsOn(m) == 1; })) << "the album does not read m.mov";
    }
    ASSERT_TRUE(PressItem(1));
    EXPECT_TRUE(ShowsOpening("m.mov"));
    EXPECT_TRUE(PumpUntil([&] { return DescriptorsOn(m) == 1; })) << "opens of the file: " << DescriptorsOn(m);
    {
      HangGuard guard([this] { Hold(false); });
      ASSERT_TRUE(hl::Click(&Frame(), "butn_home"));
      Pump();
      EXPECT_TRUE(guard.CameBack()) << "closing waited for the held open";
    }
    EXPECT_FALSE(Shown("cata_editpage"));
    EXPECT_TRUE(PumpUntil([&] { return DescriptorsOn(m) == 0; }));
    EXPECT_TRUE(Trace("edit movie opened").empty());
    Hold(false);
  }
}

// The album read again while the editor's open is held: the album's walk,
// which waits for that open to make the movie's thumbnail, is stopped when
// the album is read again, and the page answers at once (it waited for the
// walk, which waited for the open).
TEST_F(MovieOpenBeside, TheAlbumReadAgainDuringTheOpenAnswersAtOnce) {
  MakePhoto("p.jpg", 90, 0, 0);
  const fs::path m = MakeMovie("m.mov");
  Start();
  LaunchEdit();
  ASSERT_TRUE(MovieOpened());
  ASSERT_TRUE(WaitForThumbnails());
  ASSERT_TRUE(PressItem(1));
  Hold(true);
  ASSERT_TRUE(PressItem(0));
  EXPECT_TRUE(ShowsOpening("m.mov"));
  ASSERT_TRUE(PumpUntil([&] { return DescriptorsOn(m) == 1; }));
  // The movie dated anew: Refresh reads the album again, and the walk waits
  // to make its thumbnail. m.mov stays the one chosen.
  Touch(m);
  for (int refresh = 0; refresh < 2; ++refresh) {
    HangGuard guard([this] { Hold(false); });
    hl::AnswerNextModal("mece_3");  // Refresh
    ASSERT_TRUE(PressItem(0, 3));
    EXPECT_TRUE(guard.CameBack()) << "the album waited for the held open";
    EXPECT_EQ(hl::PendingModalAnswers(), 0u);
    ASSERT_EQ(AlbumNames(), (Names{"m.mov", "p.jpg"}));
    EXPECT_TRUE(ShowsOpening("m.mov"));
  }
  Hold(false);
  ASSERT_TRUE(MovieOpened());
  EXPECT_EQ(Trace("edit movie opened"), (Names{"edit movie opened m.mov", "edit movie opened m.mov"}));
  ASSERT_TRUE(WaitForThumbnails());
}

// Leaving an open movie while the album is held reading it for a new
// thumbnail: the movie is let go at once (it waited for the album's open).
TEST_F(MovieOpenBeside, LeavingAMovieWhileTheAlbumReadsItAnswersAtOnce) {
  MakePhoto("p.jpg", 0, 90, 90);
  const fs::path m = MakeMovie("m.mov");
  Start();
  LaunchEdit();
  ASSERT_TRUE(MovieOpened());
  ASSERT_EQ(Trace("edit movie opened"), (Names{"edit movie opened m.mov"}));
  ASSERT_TRUE(WaitForThumbnails());
  const int editor = DescriptorsOn(m);
  Hold(true);
  Touch(m);
  HangGuard guard([this] { Hold(false); });
  hl::AnswerNextModal("mece_3");  // Refresh
  ASSERT_TRUE(PressItem(0, 3));
  EXPECT_EQ(hl::PendingModalAnswers(), 0u);
  ASSERT_EQ(AlbumNames(), (Names{"m.mov", "p.jpg"}));
  ASSERT_TRUE(PumpUntil([&] { return DescriptorsOn(m) == editor + 1; })) << "the album does not read m.mov";
  ASSERT_TRUE(PressItem(1));
  EXPECT_TRUE(guard.CameBack()) << "leaving the movie waited for the album's open";
  EXPECT_TRUE(Shown("cata_view"));
  EXPECT_EQ(DescriptorsOn(m), 1) << "the editor still holds the movie";
  EXPECT_EQ(Trace("edit show").back(), "edit show photo p.jpg");
}

// The editor opens a movie once: its picture is shown through the open of
// the player that plays it, and playing it, a seek while it plays, and on
// to its end open nothing more (the pictures while playing are the
// player's alone). It was opened for the picture, then again for the
// player, before the picture was shown. The kernel tells each open and close in turn, a
// repeat merged while unread: the events are read after each step, and the
// descriptors on the file counted.
TEST_F(MovieOpenBeside, AMovieIsOpenedOnceToShowAndPlayIt) {
  const fs::path m = MakeMovie("m.mov");
  MakePhoto("p.jpg", 90, 90, 0);
  Start();
  LaunchEdit();
  ASSERT_EQ(AlbumNames(), (Names{"p.jpg", "m.mov"}));
  ASSERT_TRUE(WaitForThumbnails());
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, m.c_str(), IN_OPEN | IN_CLOSE), 0);
  const auto seen = [watch] {
    std::string said;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;)
      for (char* at = buffer; at < buffer + n; at += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(at)->len)
        said += reinterpret_cast<inotify_event*>(at)->mask & IN_OPEN ? "open " : "close ";
    return said;
  };
  ASSERT_TRUE(PressItem(1));
  ASSERT_TRUE(MovieOpened());
  ASSERT_EQ(Trace("edit movie opened"), (Names{"edit movie opened m.mov"}));
  EXPECT_EQ(DescriptorsOn(m), 1) << "the picture and the player read through one open";
  EXPECT_EQ(seen(), "open ");
  ASSERT_TRUE(hl::Click(&Frame(), "chck_Playpause"));
  ASSERT_EQ(hl::Read(&Frame(), "chck_Playpause").check, 1);
  ASSERT_TRUE(Find("hscrl_PlayProgress")->UserScroll(50));
  EXPECT_EQ(hl::Read(&Frame(), "chck_Playpause").check, 1) << "a seek while playing plays on";
  ASSERT_TRUE(PumpUntil([&] { return hl::Read(&Frame(), "chck_Playpause").check == 0; })) << "the movie never ended";
  EXPECT_EQ(DescriptorsOn(m), 1);
  EXPECT_EQ(seen(), "") << "playing opened the movie again";
  ASSERT_TRUE(PressItem(0));
  ASSERT_TRUE(PumpUntil([&] { return DescriptorsOn(m) == 0; }));
  EXPECT_EQ(seen(), "close ");
  ::close(watch);
}
