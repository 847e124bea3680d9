// A file that cannot be played: the open-error dialog and its preference.
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/error.h>
}

#include <cerrno>
#include <vector>

#include "AssetListFile.h"
#include "ErrorMsgDlg.h"
#include "GlobalFun.h"
#include "MediaTools.h"
#include "ORVWaitCursor.h"
#include "PlayerFixture.h"
#include "TestEnvironment.h"
#include "VdlCommandLineText.h"
#include "os/Preferences.h"
#include "qel/QelHeadless.h"
#include "qel/QelWideText.h"

#include <sys/stat.h>

using namespace playertest;

namespace {

// "ShowErrorMsg" as Python's plistlib reads the player's preference file
// ("absent" without one).
std::string StoredByPlistlib() {
  const std::string path = plat::Preferences::ForDomain(kPlayerPreferenceDomain).path();
  return mediatools::RunLine("python3 -c 'import plistlib,sys\n"
                             "try:\n d=plistlib.load(open(sys.argv[1],\"rb\"))\n"
                             "except FileNotFoundError:\n d={}\n"
                             "print(d.get(\"ShowErrorMsg\",\"absent\"))' " + mediatools::Quote(path));
}

}  // namespace

TEST_F(PlayerFixture, AFileThatCannotBePlayedIsReportedUntilTheUserSaysNotTo) {
  const fs::path broken = folder_ / "broken.mov";
  testenv::WriteFile(broken, std::string(4096, '\x5a'));
  const fs::path good = Clip("good.mov");
  ASSERT_TRUE(Start());
  EXPECT_EQ(StoredByPlistlib(), "absent");

  // Checked, then unchecked before OK: still shown next time.
  std::u16string title, message;
  qel::headless::AnswerNextModalBy([&](CQelWindow* dialog) {
    title = qel::headless::Read(dialog, "view_title_mac").text;
    message = qel::headless::Read(dialog, "view_ErrorMsg").text;
    qel::headless::Click(dialog, "chck_DontShowAgain");
    EXPECT_EQ(StoredByPlistlib(), "0");  // written the moment it is clicked
    qel::headless::Click(dialog, "chck_DontShowAgain");
  }, "butn_OK");
  Send(Command(AssetList({broken.string(), good.string()}, broken.string())));
  EXPECT_EQ(qel::headless::PendingModalAnswers(), 0u);
  EXPECT_EQ(title, u"Dunsellow Playvane");
  EXPECT_FALSE(message.empty());
  EXPECT_EQ(StoredByPlistlib(), "1");
  // The list and the entry stay, so Next moves on; the play box is off.
  EXPECT_EQ(Main().GetCurrentIndex(), 0);
  EXPECT_EQ(E("chck_Play")->Check(), 0);
  EXPECT_FALSE(Main().PlayWnd().IsFileOpened());
  ASSERT_TRUE(E("butn_Next")->Click());
  ASSERT_TRUE(Opened());
  EXPECT_TRUE(Main().PlayWnd().IsFileOpened());

  // Checked, then the close button: the dialog is not shown again.
  qel::headless::AnswerNextModalBy([&](CQelWindow* dialog) {
    qel::headless::Click(dialog, "chck_DontShowAgain");
  }, "butn_close_mac");
  ASSERT_TRUE(E("butn_Previous")->Click());
  ASSERT_TRUE(Opened());
  EXPECT_EQ(qel::headless::PendingModalAnswers(), 0u);
  EXPECT_EQ(StoredByPlistlib(), "0");
  EXPECT_EQ(CGlobalFun::LoadProfileInt(kPrefSectionOptions, kPrefShowErrorMsg, 1), 0);
  qel::headless::AnswerNextModal("butn_OK");
  ASSERT_TRUE(E("butn_Next")->Click());
  ASSERT_TRUE(Opened());
  ASSERT_TRUE(E("butn_Next")->Click());
  ASSERT_TRUE(Opened());
  EXPECT_EQ(qel::headless::PendingModalAnswers(), 1u) << "the dialog was shown although turned off";
}

// Next from a movie that plays to one that cannot be played: the message
// names the file, and the play button behind it says Play, for nothing
// plays (it showed Pause until the dialog was closed).
TEST_F(PlayerFixture, TheOpenErrorNamesTheFileAndThePlayButtonBehindItIsNotPause) {
  const fs::path broken = folder_ / "broken clip.mov";
  testenv::WriteFile(broken, std::string(4096, '\x5a'));
  const fs::path good = Clip("good.mov");
  ASSERT_TRUE(Start());
  Send(Command(AssetList({good.string(), broken.string()}, good.string())));
  ASSERT_EQ(E("chck_Play")->Check(), 1);
  ASSERT_EQ(E("chck_Play")->Tips(), u"Pause");
  std::u16string message, tipBehind;
  int32_t checkedBehind = -1;
  std::string iconBehind;
  qel::headless::AnswerNextModalBy([&](CQelWindow* dialog) {
    message = qel::headless::Read(dialog, "view_ErrorMsg").text;
    checkedBehind = E("chck_Play")->Check();
    tipBehind = E("chck_Play")->Tips();
    iconBehind = E("chck_Play")->ImagePath();
  }, "butn_OK");
  ASSERT_TRUE(E("butn_Next")->Click());
  ASSERT_TRUE(Opened());
  EXPECT_EQ(qel::headless::PendingModalAnswers(), 0u) << "no dialog";
  EXPECT_NE(message.find(u"\u201C\u2068broken clip.mov\u2069\u201D cannot be played"), std::u16string::npos)
      << QelToUTF8(message);
  EXPECT_EQ(checkedBehind, 0);
  EXPECT_EQ(tipBehind, u"Play");
  EXPECT_NE(iconBehind.find("media-playback-start"), std::string::npos) << iconBehind;
  EXPECT_EQ(Main().PlayWnd().GetPlayState(), kPlayStateStopped);
}

TEST_F(PlayerFixture, TheOpenErrorDialogEndsWithItsCodesAndShowsOneTextForEveryError) {
  ASSERT_TRUE(Start());
  const std::string bundle = theApp.GetBundleContents();
  std::u16string first, second;
  qel::headless::AnswerNextModalBy([&](CQelWindow* d) { first = qel::headless::Read(d, "view_ErrorMsg").text; },
                                   "butn_OK");
  EXPECT_EQ(CErrorMsgDlg().ShowErrorMsg(bundle, Main().GetWindowRef(), -1), CErrorMsgDlg::kEndOK);
  qel::headless::AnswerNextModalBy([&](CQelWindow* d) { second = qel::headless::Read(d, "view_ErrorMsg").text; },
                                   "butn_close_mac");
  EXPECT_EQ(CErrorMsgDlg().ShowErrorMsg(bundle, Main().GetWindowRef(), -1094995529), CErrorMsgDlg::kEndClosed);
  EXPECT_EQ(first, second);
  qel::headless::AnswerNextModalKey(27);
  EXPECT_EQ(CErrorMsgDlg().ShowErrorMsg(bundle, Main().GetWindowRef(), 0), CErrorMsgDlg::kEndClosed);
  // Without its layout the dialog is not shown.
  EXPECT_EQ(CErrorMsgDlg().ShowErrorMsg("/nonexistent", Main().GetWindowRef(), 0), CErrorMsgDlg::kNotShown);
}

TEST_F(PlayerFixture, TheErrorDialogGetsTheMediaLayersCodeAndTheWatchShowsOnlyWhileOpening) {
  const fs::path broken = folder_ / "broken.mov";
  testenv::WriteFile(broken, std::string(4096, '\x5a'));
  const fs::path good = Clip("good.mov");
  ASSERT_TRUE(Start());
  ASSERT_EQ(Main().Root()->CursorId(), CORVWaitCursor::kArrowCursor);
  // What the windows ask for while each file opens.
  std::vector<int32_t> whileOpening;
  Main().PlayWnd().SetOpenHook([&] {
    whileOpening.push_back(CORVWaitCursor::CurrentCursor());
    whileOpening.push_back(Main().Root()->CursorId());
  });
  int32_t code = 0, overDialog = -1;
  qel::headless::AnswerNextModalBy([&](CQelWindow* dialog) {
    auto* shown = dynamic_cast<CErrorMsgDlg*>(dialog);
    code = shown ? shown->GetErrorCode() : 0;
    overDialog = Main().Root()->CursorId();
  }, "butn_OK");
  Send(Command(AssetList({broken.string(), good.string()}, broken.string())));
  EXPECT_EQ(qel::headless::PendingModalAnswers(), 0u);
  EXPECT_EQ(code, AVERROR_INVALIDDATA) << "FFmpeg's own code, not -1";
  EXPECT_EQ(overDialog, CORVWaitCursor::kArrowCursor) << "no watch while the dialog waits for the user";
  ASSERT_TRUE(E("butn_Next")->Click());
  ASSERT_TRUE(Opened());
  EXPECT_TRUE(Main().PlayWnd().IsFileOpened());
  const std::vector<int32_t> watch(4, CORVWaitCursor::kWatchCursor);
  EXPECT_EQ(whileOpening, watch) << "two opens, the watch during each";
  EXPECT_EQ(Main().Root()->CursorId(), CORVWaitCursor::kArrowCursor);
  // A file that is gone: its own code too.
  int32_t error = 0;
  EXPECT_EQ(Main().PlayWnd().OpenFile(QelFromUTF8((folder_ / "gone.mov").string()), &error), 0);
  EXPECT_EQ(error, AVERROR(ENOENT));
}

// An asset list the player cannot read (no XML where the size limit falls,
// too deep, a FIFO, a device, not XML) is said in a window, never an empty
// window, and the list playing stays.
TEST_F(PlayerFixture, AnAssetListThatCannotBeReadIsSaid) {
  ASSERT_TRUE(Start());
  const fs::path huge = folder_ / "huge.xml";
  testenv::WriteFile(huge, "<SelectedAssetList>");
  fs::resize_file(huge, uintmax_t(80) << 20);  // sparse: past the limit at no cost
  std::string deep;
  for (int i = 0; i < 400; ++i) deep += "<a>";
  const fs::path tooDeep = folder_ / "deep.xml";
  testenv::WriteFile(tooDeep, "<SelectedAssetList>" + deep);
  const fs::path fifo = folder_ / "pipe.xml";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path text = folder_ / "text.xml";
  testenv::WriteFile(text, "not a list");
  const fs::path movie = Clip("named.mov");
  Send(Command(AssetList({movie.string()}, movie.string(), "playing.xml")));
  const std::vector<std::u16string> playing{QelFromUTF8(movie.string())};
  ASSERT_EQ(Playlist(), playing);
  for (const fs::path& list : {huge, tooDeep, fifo, fs::path("/dev/zero"), text}) {
    SCOPED_TRACE(list.string());
    std::u16string message;
    bool boxShown = true;
    qel::headless::AnswerNextModalBy([&](CQelWindow* dialog) {
      message = qel::headless::Read(dialog, "view_ErrorMsg").text;
      boxShown = qel::headless::Read(dialog, "chck_DontShowAgain").visible;
    }, "butn_OK");
    Send(Command(list));
    EXPECT_EQ(qel::headless::PendingModalAnswers(), 0u) << "nothing was said";
    qel::headless::ClearModalAnswers();
    EXPECT_NE(message.find(u"\u201C\u2068" + list.filename().u16string() + u"\u2069\u201D, cannot be read"),
              std::u16string::npos)
        << QelToUTF8(message);
    EXPECT_FALSE(boxShown);
    EXPECT_EQ(Playlist(), playing);
  }
  // A list named by its user is named readable, whatever bytes its name holds.
  const fs::path odd = folder_ / "caf\xe9 \x01.xml";
  testenv::WriteFile(odd, "not a list");
  std::u16string said;
  qel::headless::AnswerNextModalBy(
      [&](CQelWindow* dialog) { said = qel::headless::Read(dialog, "view_ErrorMsg").text; }, "butn_OK");
  Send(Command(odd));
  qel::headless::ClearModalAnswers();
  EXPECT_NE(said.find(u"\u201C\u2068caf\uFFFD \uFFFD.xml\u2069\u201D, cannot be read"), std::u16string::npos)
      << QelToUTF8(said);
  // One of ours (a later start's, an album's) is no file the user knows of:
  // what it carried is said, not its name.
  const fs::path ours = fs::path(ORVGF::AssetListFolder()) / "123_456.xml";
  testenv::WriteFile(ours, "<SelectedAssetList><FilePath>/m/ctl\x01.mov</FilePath></SelectedAssetList>");
  for (const std::u16string& text : {Command(ours), Vardel::NamedFilesCommandLine(QelFromUTF8(ours.string()))}) {
    SCOPED_TRACE(QelToUTF8(text));
    testenv::WriteFile(ours, "<SelectedAssetList><FilePath>/m/ctl\x01.mov</FilePath></SelectedAssetList>");
    std::u16string message;
    qel::headless::AnswerNextModalBy(
        [&](CQelWindow* dialog) { message = qel::headless::Read(dialog, "view_ErrorMsg").text; }, "butn_OK");
    Send(text);
    EXPECT_EQ(qel::headless::PendingModalAnswers(), 0u) << "nothing was said";
    qel::headless::ClearModalAnswers();
    EXPECT_EQ(message, u"The files handed to the player cannot be read.");
    EXPECT_EQ(Playlist(), playing);
    EXPECT_FALSE(fs::exists(ours));
  }
}
