// The staged player as a user meets it on a private X server: started on a
// movie whose name holds a double quote, then handed 3000 long paths by a
// second start, then more files than it takes by a third, which it says in
// a dialog. Screenshots in the build folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "MediaTools.h"
#include "PrivateDisplay.h"
#include "StagedPlayer.h"
#include "StagedProcesses.h"
#include "TestEnvironment.h"
#include "XUser.h"

namespace fs = std::filesystem;
using namespace playertest;

namespace {

// A window on screen whose title the regular expression matches whole
// (xdotool reads titles as UTF-8).
bool Shown(const std::string& title) {
  return WaitFor([&] {
    int status = 0;
    mediatools::Run("xdotool search --onlyvisible --name " + mediatools::Quote("^" + title + "$") + " 2>/dev/null",
                    &status);
    return status == 0;
  }, 60);
}

fs::path Shot(const std::string& name) {
  const fs::path shots = testenv::BuildDir() / "screenshots";
  fs::create_directories(shots);
  mediatools::Run("import -window root " + mediatools::Quote(shots / name) + " 2>&1");
  return shots / name;
}

}  // namespace

TEST(PlayerHandOver, ThousandsOfLongPathsAndAQuotedNameReachTheRunningPlayerAndWhatItLeavesOutIsSaid) {
  SKIP_WITHOUT_X(std::system("{ command -v Xvfb && command -v xdotool && command -v import; } >/dev/null 2>&1") == 0,
                 "the X tools are not installed");
  SKIP_WITHOUT_X(testenv::StartPrivateDisplay(), "no X server could start");
  SKIP_WITHOUT_X(testenv::StartWindowManager(), "openbox did not start");
  const fs::path dir = testenv::MakeTempDir("handover");
  const fs::path deep = dir / std::string(200, 'd');
  fs::create_directories(deep);
  const fs::path quoted = deep / "it's \"odd\" \xc3\xbc.mov";
  int status = 0;
  const std::string log = mediatools::Run("ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=25:duration=5 "
                                          "-c:v mjpeg -q:v 5 -pix_fmt yuvj420p " + mediatools::Quote(quoted) + " 2>&1",
                                          &status);
  ASSERT_EQ(status, 0) << log;
  std::vector<std::string> handed;
  for (int i = 0; i < 3000; ++i) {
    handed.push_back((deep / ("clip-" + std::to_string(i) + ".mov")).string());
    fs::create_hard_link(quoted, handed.back());
  }
  handed.push_back(quoted.string());
  const fs::path errors = dir / "stderr.txt";

  // A first start on the quoted name alone: it plays.
  StagedPlayer player({quoted.string()}, true, errors);
  ASSERT_TRUE(player.Started());
  EXPECT_TRUE(Shown("it's \"odd\" \xc3\xbc\\.mov - Dunsellow Playvane")) << testenv::ReadFile(errors);

  // 3001 paths, 700 kB of them.
  EXPECT_EQ(StagedPlayer(handed, true, dir / "second.txt").Ended(60), 0) << testenv::ReadFile(dir / "second.txt");
  EXPECT_TRUE(Shown("clip-0\\.mov - Dunsellow Playvane")) << testenv::ReadFile(errors);
  Shot("player-handed-3000.png");
  // Previous (the second button from the left under the picture) wraps from
  // the first to the last: the quoted name, after all 3000.
  mediatools::Run("eval $(xdotool search --onlyvisible --name '^clip-0\\.mov - Dunsellow Playvane$' "
                  "getwindowgeometry --shell) && xdotool mousemove $((X + 77)) $((Y + HEIGHT - 34)) click 1");
  EXPECT_TRUE(Shown("it's \"odd\" \xc3\xbc\\.mov - Dunsellow Playvane"));

  // More than the player takes: handed over, the first 10000 played, the
  // rest said in a dialog over the player, which its OK closes.
  const fs::path near = dir / "c.mov";
  fs::create_hard_link(quoted, near);
  const std::vector<std::string> many(10050, near.string());
  EXPECT_EQ(StagedPlayer(many, true, dir / "third.txt").Ended(60), 0) << testenv::ReadFile(dir / "third.txt");
  EXPECT_TRUE(WaitFor([] { return testenv::XWindowsShownTitled("Dunsellow Playvane") == 1; }, 60))
      << "nothing was said";
  Shot("player-handed-too-many.png");
  // OK stands at the dialog's lower right corner.
  mediatools::Run("eval $(xdotool search --onlyvisible --name '^Dunsellow Playvane$' getwindowgeometry --shell) && "
                  "xdotool mousemove $((X + WIDTH - 70)) $((Y + HEIGHT - 30)) click 1");
  EXPECT_TRUE(WaitFor([] { return testenv::XWindowsShownTitled("Dunsellow Playvane") == 0; }, 60))
      << "the dialog stayed";
  EXPECT_TRUE(Shown("c\\.mov - Dunsellow Playvane"));
  EXPECT_TRUE(player.EndsOnSigterm()) << "the player did not end on SIGTERM";
}

// A start on a name with a double quote writes it into a private list for
// itself; one whose display cannot be opened leaves no list behind.
TEST(PlayerHandOver, AStartThatCannotOpenItsDisplayLeavesNoListBehind) {
  const fs::path dir = testenv::MakeTempDir("nodisplay");
  const fs::path quoted = dir / "say \"hi\".mov";
  testenv::WriteFile(quoted, "");
  StagedPlayer player({quoted.string()}, true, dir / "stderr.txt", {{"DISPLAY", ":65000"}});
  EXPECT_EQ(player.Ended(60), 1) << testenv::ReadFile(dir / "stderr.txt");
  EXPECT_NE(testenv::ReadFile(dir / "stderr.txt").find("cannot open display"), std::string::npos)
      << testenv::ReadFile(dir / "stderr.txt");
  const fs::path lists = fs::path(std::getenv("XDG_RUNTIME_DIR")) / "dunsellow/assets";
  EXPECT_TRUE(!fs::exists(lists) || fs::is_empty(lists)) << "a list stayed in " << lists;
}
