// A second start of the staged player hands its files to the running one:
// here the player of this process, listening on its socket as a started
// player does, so that its playlist can be read whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AssetListFile.h"
#include "PlayerFixture.h"
#include "StagedPlayer.h"
#include "TestEnvironment.h"
#include "os/CommandLineServer.h"
#include "qel/QelHeadless.h"
#include "qel/QelWideText.h"

using namespace playertest;

namespace {

class HandOver : public PlayerFixture {
 protected:
  // Starts the staged player with `args` while this one runs; its exit code.
  int SecondStart(const std::vector<std::string>& args) {
    StagedPlayer second(args, false, folder_ / "second.txt");
    EXPECT_TRUE(second.Started());
    int code = -1;
    // This loop answers its socket while the second start waits.
    EXPECT_TRUE(Until([&] { return (code = second.EndedNow()) >= 0; }, 60)) << "the second start did not end";
    return code;
  }
};

}  // namespace

// 3000 paths of some 230 characters (1.4 MB as a command line: 22 times
// what a frame carries) and a name with a double quote, first.
TEST_F(HandOver, ASecondStartHandsThousandsOfLongPathsAndAQuotedNameToTheRunningPlayer) {
  const fs::path clip = Clip("clip.mov");
  const fs::path deep = folder_ / std::string(200, 'd');
  fs::create_directories(deep);
  std::vector<std::string> args{(deep / "it's \"odd\" \xc3\xbc.mov").string()};
  for (int i = 0; i < 3000; ++i) args.push_back((deep / ("clip-" + std::to_string(i) + ".mov")).string());
  for (const std::string& a : args) fs::create_hard_link(clip, a);

  ASSERT_TRUE(Start());
  plat::CommandLineServer server(kPlayvaneBundleId);
  ASSERT_TRUE(server.Listen()) << server.failure();
  EXPECT_EQ(SecondStart(args), 0) << testenv::ReadFile(folder_ / "second.txt");
  ASSERT_TRUE(Until([&] { return Playlist().size() == args.size(); }, 60));
  ASSERT_TRUE(Opened());
  std::vector<std::u16string> want;
  for (const std::string& a : args) want.push_back(QelFromUTF8(a));
  EXPECT_EQ(Playlist(), want);
  EXPECT_EQ(Main().GetCurrentIndex(), 0);
  EXPECT_EQ(std::u16string(Main().Title()), u"\u2068it's \"odd\" \u00FC.mov\u2069 - Dunsellow Playvane");
  EXPECT_TRUE(Main().PlayWnd().IsFileOpened()) << "the quoted name did not open";
  EXPECT_TRUE(fs::is_empty(ORVGF::AssetListFolder())) << "the list stayed";

  // More than the player takes: handed over all the same, and the running
  // player says what it left out.
  std::u16string message;
  qel::headless::AnswerNextModalBy(
      [&](CQelWindow* dialog) { message = qel::headless::Read(dialog, "view_ErrorMsg").text; }, "butn_OK");
  std::vector<std::string> many(10050, clip.string());
  EXPECT_EQ(SecondStart(many), 0) << testenv::ReadFile(folder_ / "second.txt");
  ASSERT_TRUE(Until([&] { return qel::headless::PendingModalAnswers() == 0; }, 60)) << "nothing was said";
  EXPECT_EQ(message, u"10050 files were handed to the player: the first 10000 of them are played.");
  EXPECT_EQ(Playlist().size(), 10000u);
}
