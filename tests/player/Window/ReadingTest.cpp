// What the window says of a file its reading process can read no further,
// or not yet, or not at all: without the movie reader every file says so,
// naming it, whatever "Don't show this again" says; a picture larger than
// its movie said stops playing where it is, said; a file still being
// written is said to be, and plays once complete; a movie whose pictures
// cannot be decoded here plays its sound, said over the picture area.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "AssetListFile.h"
#include "GlobalFun.h"
#include "HostileMovies.h"
#include "PlayerFixture.h"
#include "ScopedEnv.h"
#include "TestEnvironment.h"
#include "media/Reading.h"
#include "os/AppleEvents.h"
#include "qel/QelHeadless.h"
#include "qel/QelWideText.h"

using namespace playertest;

namespace {

std::u16string Isolated(const std::string& name) { return u"\u2068" + QelFromUTF8(name) + u"\u2069"; }

}  // namespace

TEST_F(PlayerFixture, WithoutItsReaderEveryFileSaysSoNamingItWhateverWasChecked) {
  const fs::path good = Clip("good.mov");
  const fs::path unrunnable = folder_ / "dunsellow-movie-reader";
  fs::copy_file(media::ReaderProgramPath(), unrunnable);
  fs::permissions(unrunnable, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(Start());
  // "Don't show this again", checked for files that cannot be played.
  CGlobalFun::SaveProfileInt(kPrefSectionOptions, kPrefShowErrorMsg, 0);
  for (const fs::path& program : {folder_ / "missing", unrunnable}) {
    testenv::ScopedEnv named("DUNSELLOW_MOVIE_READER", program.c_str());
    std::u16string message;
    bool offered = true;
    qel::headless::AnswerNextModalBy([&](CQelWindow* dialog) {
      message = qel::headless::Read(dialog, "view_ErrorMsg").text;
      offered = qel::headless::Read(dialog, "chck_DontShowAgain").visible;
    }, "butn_OK");
    Send(Command(AssetList({good.string()}, good.string())));
    EXPECT_EQ(qel::headless::PendingModalAnswers(), 0u) << program << ": nothing said";
    EXPECT_NE(message.find(Isolated(program.string())), std::u16string::npos) << QelToUTF8(message);
    EXPECT_NE(message.find(u"install Dunsellow again"), std::u16string::npos) << QelToUTF8(message);
    EXPECT_EQ(message.find(u"damaged"), std::u16string::npos) << QelToUTF8(message);
    EXPECT_FALSE(offered) << "\"Don't show this again\" offered";
  }
  // Installed again: the file plays.
  Send(Command(AssetList({good.string()}, good.string())));
  EXPECT_TRUE(Main().PlayWnd().IsFileOpened());
}

// Pictures of 64 x 48 for a second, then one of 11000 x 11000: the second
// plays, then playing stops there (the button says Play, the clock stands)
// and the window says that the rest cannot be played.
TEST_F(PlayerFixture, APictureLargerThanItsMovieSaidStopsPlayingThereAndIsSaid) {
  const fs::path growing = folder_ / "growing.mov";
  testenv::WriteGrowingPictureMovie(growing, 10, 11000, 11000);
  ASSERT_TRUE(Start());
  std::u16string message;
  qel::headless::AnswerNextModalBy([&](CQelWindow* dialog) {
    message = qel::headless::Read(dialog, "view_ErrorMsg").text;
  }, "butn_OK");
  Send(Command(AssetList({growing.string()}, growing.string())));
  ASSERT_TRUE(Main().PlayWnd().IsFileOpened());
  EXPECT_TRUE(Until([&] { return qel::headless::PendingModalAnswers() == 0; })) << "nothing said";
  EXPECT_NE(message.find(u"The rest of \u201C" + Isolated("growing.mov") + u"\u201D cannot be played"),
            std::u16string::npos)
      << QelToUTF8(message);
  EXPECT_EQ(E("chck_Play")->Check(), 0);
  // Its last picture (at 0.9 s) shown, handed over ahead of its time by at
  // most half a picture's.
  const uint32_t at = Main().PlayWnd().GetCurrentPlayPosition();
  EXPECT_GE(at, 850u);
  Tick();
  EXPECT_EQ(Main().PlayWnd().GetCurrentPlayPosition(), at) << "the clock runs on";
}

// A movie copied in as it is played: the window says it is still being
// written (not that it cannot be played), and plays it once complete.
TEST_F(PlayerFixture, AFileStillBeingWrittenIsSaidAndPlaysOnceComplete) {
  const fs::path good = Clip("good.mov");
  const std::string whole = testenv::ReadFile(good);
  const fs::path copied = folder_ / "copied.mov";
  testenv::WriteFile(copied, whole.substr(0, whole.size() / 2));
  std::atomic<bool> copying{true};
  std::thread copier([&] {
    size_t at = whole.size() / 2;
    while (copying && at < whole.size()) {
      std::ofstream(copied, std::ios::binary | std::ios::app).put(whole[at++]);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  ASSERT_TRUE(Start());
  qel::headless::AnswerNextModal("butn_OK");  // were it said to be damaged
  // Handed over, not waited for: it opens once complete.
  plat::AEDispatch(plat::MakeCommandLineEvent(Command(AssetList({copied.string()}, copied.string()))));
  const std::u16string said =
      u"\u201C" + Isolated("copied.mov") + u"\u201D is still being written. It plays once it is complete\u2026";
  EXPECT_TRUE(Until([&] { return E("view_Opening")->Visible() && Text("view_Opening") == said; }))
      << QelToUTF8(Text("view_Opening"));
  copying = false;
  copier.join();
  testenv::WriteFile(copied, whole);
  EXPECT_TRUE(Opened());
  EXPECT_TRUE(Main().PlayWnd().IsFileOpened());
  EXPECT_EQ(qel::headless::PendingModalAnswers(), 1u) << "it was said to be damaged";
  qel::headless::ClearModalAnswers();
}

// Its pictures in a format the player does not read: the sound plays, and
// the window says why there is no picture.
TEST_F(PlayerFixture, AMovieWhosePicturesCannotBeReadPlaysItsSoundAndSaysSo) {
  const fs::path clip = Clip("good.mov");
  std::string bytes = testenv::ReadFile(clip);
  const fs::path unknown = folder_ / "unknown pictures.mov";
  // The picture track's type made one no decoder knows.
  const size_t at = bytes.find("jpeg");
  ASSERT_NE(at, std::string::npos);
  bytes.replace(at, 4, "zzzz");
  testenv::WriteFile(unknown, bytes);
  ASSERT_TRUE(Start());
  Send(Command(AssetList({unknown.string()}, unknown.string())));
  ASSERT_TRUE(Main().PlayWnd().IsFileOpened());
  EXPECT_TRUE(Main().PlayWnd().Player().HasSound());
  EXPECT_FALSE(Main().PlayWnd().Player().HasVideo());
  EXPECT_TRUE(E("view_Opening")->Visible());
  EXPECT_EQ(Text("view_Opening"), u"The pictures of \u201C" + Isolated("unknown pictures.mov") +
                                      u"\u201D are in a format the player does not read: only its sound plays.");
}
