// Real receiver processes: started directly, or by the launcher.
#include "os/CommandLineClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>

#include "ReceiverProcess.h"

namespace {

using ostest::ReceiverBundle;

// Counts the log lines whose first character is `kind`. Empty lines never count.
size_t Count(const std::vector<std::string>& lines, char kind) {
  return std::count_if(lines.begin(), lines.end(), [kind](const std::string& l) { return !l.empty() && l[0] == kind; });
}

bool Has(const std::vector<std::string>& lines, const std::string& l) {
  return std::find(lines.begin(), lines.end(), l) != lines.end();
}

class CommandLineLaunchTest : public ::testing::Test {
 protected:
  // Ends the receivers only when a bundle was made. It also restores the real spawn function so
  // that a test's replacement does not carry over into the next test.
  void TearDown() override {
    if (!bundle_.log.empty()) ostest::EndAll(bundle_);
    plat::SetSpawnFunction(nullptr);
  }
  ReceiverBundle bundle_;
};

TEST_F(CommandLineLaunchTest, SenderAddressesRunningReceiver) {
  bundle_ = ostest::MakeReceiverBundle("Receiver", "com.example.Receiver");
  ostest::StartReceiver(bundle_, {"--cmdl=-first"});
  // Waits for two log lines, and the startup text must be among them.
  auto lines = ostest::WaitForLog(bundle_, 2);
  ASSERT_TRUE(Has(lines, "T-first"));
  EXPECT_EQ(plat::OpenWithCommandLine(bundle_.bundle.string(), u"-Capture/Record", 2048),
            plat::LaunchStatus::Delivered);
  lines = ostest::WaitForLog(bundle_, 3);
  EXPECT_EQ(lines.back(), "T-Capture/Record");
  // A single 'P' line: the text went to the receiver that was already running.
  EXPECT_EQ(Count(lines, 'P'), 1u);
}

TEST_F(CommandLineLaunchTest, SenderWithoutReceiverStartsIt) {
  bundle_ = ostest::MakeReceiverBundle("Receiver", "com.example.Receiver");
  // No receiver is running, so the first call starts one with the text. The second call finds it
  // running and delivers.
  EXPECT_EQ(plat::OpenWithCommandLine(bundle_.bundle.string(), u"-AssetFilePath \"/p/\u00e9 x.xml\""),
            plat::LaunchStatus::Launched);
  EXPECT_EQ(plat::OpenWithCommandLine(bundle_.bundle.string(), u"-again"), plat::LaunchStatus::Delivered);
  auto lines = ostest::WaitForLog(bundle_, 3);
  ASSERT_EQ(lines.size(), 3u);
  // The non-ASCII letter reaches the log as its UTF-8 bytes.
  EXPECT_EQ(lines[1], "T-AssetFilePath \"/p/\xC3\xA9 x.xml\"");
  EXPECT_EQ(lines[2], "T-again");
}

TEST_F(CommandLineLaunchTest, TwoLaunchesAtOnceLeaveOneInstance) {
  bundle_ = ostest::MakeReceiverBundle("Receiver", "com.example.Receiver");
  auto a = std::async(std::launch::async, [&] { return plat::OpenWithCommandLine(bundle_.bundle.string(), u"-a"); });
  auto b = std::async(std::launch::async, [&] { return plat::OpenWithCommandLine(bundle_.bundle.string(), u"-b"); });
  auto ra = a.get(), rb = b.get();
  EXPECT_NE(ra, plat::LaunchStatus::Failed);
  EXPECT_NE(rb, plat::LaunchStatus::Failed);
  // Neither call fails, and at least one of them started the receiver.
  EXPECT_TRUE(ra == plat::LaunchStatus::Launched || rb == plat::LaunchStatus::Launched);
  auto lines = ostest::WaitForLog(bundle_, 3);
  EXPECT_EQ(Count(lines, 'P'), 1u);
  EXPECT_TRUE(Has(lines, "T-a"));
  EXPECT_TRUE(Has(lines, "T-b"));
}

TEST_F(CommandLineLaunchTest, ProgramStartedTwiceHandsOverToFirst) {
  bundle_ = ostest::MakeReceiverBundle("Receiver", "com.example.Receiver");
  ostest::StartReceiver(bundle_, {"--cmdl=-one"});
  ostest::StartReceiver(bundle_, {"--cmdl=-two"});
  auto lines = ostest::WaitForLog(bundle_, 4);  // P, S, and both texts
  EXPECT_EQ(Count(lines, 'P'), 1u);
  EXPECT_EQ(Count(lines, 'S'), 1u);
  EXPECT_TRUE(Has(lines, "T-one"));
  EXPECT_TRUE(Has(lines, "T-two"));
}

TEST_F(CommandLineLaunchTest, LauncherPassesArgvAndOwnBundleWithoutShell) {
  bundle_ = ostest::MakeReceiverBundle("Dunsellow Vistrel", "com.example.Vistrel", "Dunsellow Vistrel");
  std::vector<std::string> argv, env;
  // The replacement spawner records the argument and environment vectors and reports success
  // without starting anything.
  plat::SetSpawnFunction([&](const std::vector<std::string>& a, const std::vector<std::string>& e) {
    argv = a;
    env = e;
    return true;
  });
  EXPECT_EQ(plat::OpenWithCommandLine(bundle_.bundle.string(), u"-x \"$(rm -rf /)\"; `y`"),
            plat::LaunchStatus::Launched);
  ASSERT_EQ(argv.size(), 2u);
  EXPECT_EQ(argv[0], (bundle_.bundle / "Contents/MacOS/Dunsellow Vistrel").string());
  // The whole text is one argument after --cmdl=. Quotes, $() and backticks stay as they are,
  // since no shell reads them.
  EXPECT_EQ(argv[1], "--cmdl=-x \"$(rm -rf /)\"; `y`");
  EXPECT_EQ(env, std::vector<std::string>{"DUNSELLOW_BUNDLE=" + bundle_.bundle.string()});
  // A file name in the text goes as the bytes it is, UTF-8 or not.
  EXPECT_EQ(plat::OpenWithCommandLine(bundle_.bundle.string(), u"\"/m/caf\xDCE9\x01.jpg\""),
            plat::LaunchStatus::Launched);
  ASSERT_EQ(argv.size(), 2u);
  // The unit 0xDCE9 goes out as the single byte E9, and 0x01 goes out as itself.
  EXPECT_EQ(argv[1], "--cmdl=\"/m/caf\xE9\x01.jpg\"");

  plat::SetSpawnFunction([](auto&, auto&) { return false; });
  // A spawner that fails gives Failed, and so does a bundle path that does not exist.
  EXPECT_EQ(plat::OpenWithCommandLine(bundle_.bundle.string(), u"-x"), plat::LaunchStatus::Failed);
  EXPECT_EQ(plat::OpenWithCommandLine((bundle_.bundle / "missing").string(), u"-x"), plat::LaunchStatus::Failed);
}

}  // namespace
