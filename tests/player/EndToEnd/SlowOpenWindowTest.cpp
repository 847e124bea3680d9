// The real player process on the private X server while a file takes long
// to open: its window paints when it is uncovered, and closing the window
// ends it. The open ran on the window's loop: the player did not paint
// until the open was over, a minute and more for some files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "MediaTools.h"
#include "PlayerDuringASlowOpen.h"
#include "PngColours.h"
#include "PrivateDisplay.h"
#include "StagedPlayer.h"
#include "StagedProcesses.h"
#include "TestEnvironment.h"
#include "WindowTitles.h"
#include "XUser.h"

namespace fs = std::filesystem;
using namespace playertest;

namespace {

constexpr char kTitle[] = "Dunsellow Playvane";

// The X server's picture of a window; the number of its colours (a window
// drawn has hundreds, one not drawn a few), 0 when it cannot be taken.
size_t Shot(const std::string& window, const fs::path& png) {
  if (std::system(("import -window " + window + " " + mediatools::Quote(png) + " 2>/dev/null").c_str()) != 0) return 0;
  return testpng::DistinctColours(png);
}

}  // namespace

TEST_F(PlayerDuringASlowOpen, ItsWindowPaintsWhenUncoveredAndClosingItEndsThePlayer) {
  SKIP_WITHOUT_X(std::system("{ command -v xdotool && command -v import; } >/dev/null 2>&1") == 0,
                 "no xdotool or ImageMagick");
  SKIP_WITHOUT_X(testenv::StartPrivateDisplay(), "no X server could start");
  SKIP_WITHOUT_X(testenv::StartWindowManager(), "no window manager");
  // A player with nothing to play yet; a second start hands it the movie.
  StagedPlayer player({}, true, dir_ / "stderr.txt", env_);
  ASSERT_TRUE(player.Started());
  ASSERT_TRUE(WaitFor([] { return testenv::XWindowsShownTitled(kTitle) == 1; }, 60)) << "no window";
  ASSERT_EQ(StagedPlayer({movie_.string()}, false, dir_ / "second.txt", env_).Ended(30), 0)
      << "the running player did not take the movie";
  ASSERT_TRUE(Opening()) << "the player never began to open the movie";
  ASSERT_TRUE(WaitFor([&] { return testenv::XWindowOfName("slow.mov", kTitle); }, 60))
      << "the window does not name the movie";
  const std::string window =
      mediatools::RunLine("xdotool search --onlyvisible --name " +
                          mediatools::Quote(testenv::TitleRegex("slow\\.mov - Dunsellow Playvane", kTitle)) +
                          " | head -n 1");
  ASSERT_FALSE(window.empty());

  // Covered (minimised) and uncovered: the X server keeps nothing of it,
  // what shows is what the player draws again.
  ASSERT_EQ(std::system(("xdotool windowminimize --sync " + window).c_str()), 0);
  ASSERT_EQ(std::system(("xdotool windowactivate --sync " + window + " 2>/dev/null || xdotool windowmap --sync " +
                         window).c_str()),
            0);
  const fs::path png = testenv::BuildDir() / "screenshots" / "player-opening-slowly.png";
  fs::create_directories(png.parent_path());
  EXPECT_TRUE(WaitFor([&] { return Shot(window, png) > 100; }, 30)) << "the window was not drawn while the movie opened";

  // The close button of its title bar, as a user clicks it.
  const std::string geometry = mediatools::Run("xdotool getwindowgeometry --shell " + window);
  int x = 0, y = 0, width = 0;
  for (const char* key : {"X=", "Y=", "WIDTH="}) {
    const size_t at = geometry.find(std::string("\n") + key);
    const int value = at == std::string::npos ? -1 : std::stoi(geometry.substr(at + 1 + std::strlen(key)));
    (key[0] == 'X' ? x : key[0] == 'Y' ? y : width) = value;
  }
  ASSERT_GT(width, 0) << geometry;
  ASSERT_EQ(std::system(("xdotool mousemove --sync " + std::to_string(x + width - 22) + " " + std::to_string(y + 23) +
                         " click 1").c_str()),
            0);
  EXPECT_GE(player.Ended(20), 0) << "closing the window did not end the player while the movie opened";
}
