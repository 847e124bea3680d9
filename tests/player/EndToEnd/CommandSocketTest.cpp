// A player whose command socket cannot be made, its runtime folder's path
// being so long that the socket's passes the 107 bytes a socket's path may
// have: it still opens and plays the file it was given (it used to open
// nothing and say nothing), and says why later starts cannot reach it, on
// screen and on standard error; such a later start says why too.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "MediaTools.h"
#include "PrivateDisplay.h"
#include "StagedPlayer.h"
#include "StagedProcesses.h"
#include "TestEnvironment.h"
#include "WindowTitles.h"

namespace fs = std::filesystem;
using namespace playertest;

TEST(PlayerWithoutItsSocket, PlaysTheFileItWasGivenAndSaysWhyLaterStartsCannotReachIt) {
  SKIP_WITHOUT_X(std::system("{ command -v Xvfb && command -v xwininfo; } >/dev/null 2>&1") == 0, "no Xvfb");
  SKIP_WITHOUT_X(testenv::StartPrivateDisplay(), "no X server could start");
  const fs::path dir = testenv::MakeTempDir("socket");
  const fs::path runtime = dir / std::string(100, 'r');
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
  const std::vector<std::pair<std::string, std::string>> env = {{"XDG_RUNTIME_DIR", runtime.string()}};
  const fs::path movie = dir / "given.mov";
  int status = 0;
  const std::string log = mediatools::Run("ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=25:duration=3 "
                                          "-c:v mjpeg -q:v 5 -pix_fmt yuvj420p " + mediatools::Quote(movie) + " 2>&1",
                                          &status);
  ASSERT_EQ(status, 0) << log;

  const fs::path errors = dir / "stderr.txt";
  StagedPlayer player({movie.string()}, true, errors, env);
  ASSERT_TRUE(player.Started());
  EXPECT_TRUE(WaitFor([] { return testenv::XWindowOfName("given.mov", "Dunsellow Playvane"); }, 60))
      << "the player never opened the file it was given";
  EXPECT_TRUE(WaitFor([] { return testenv::XWindowsShownTitled("Dunsellow Playvane") == 1; }, 60))
      << "nothing was said on screen";
  const std::string said = testenv::ReadFile(errors);
  EXPECT_NE(said.find("later starts cannot hand their files to this one: the path of its socket"), std::string::npos)
      << said;
  EXPECT_NE(said.find("more than the 107 a socket's path may have"), std::string::npos) << said;
  // The picture on screen, the note over it (looked at by hand).
  const fs::path shots = testenv::BuildDir() / "screenshots";
  fs::create_directories(shots);
  mediatools::Run("import -window root " + mediatools::Quote(shots / "player-no-socket.png") + " 2>&1");

  const fs::path later = dir / "later.txt";
  StagedPlayer second({movie.string()}, true, later, env);
  EXPECT_EQ(second.Ended(30), 1) << "a second start did not end with a failure";
  EXPECT_NE(testenv::ReadFile(later).find("did not take the command line: the path of its socket"), std::string::npos)
      << testenv::ReadFile(later);
  // The list the later start wrote its file into went with it.
  const fs::path lists = runtime / "dunsellow/assets";
  EXPECT_TRUE(!fs::exists(lists) || fs::is_empty(lists)) << "a list stayed in " << lists;
  EXPECT_TRUE(player.EndsOnSigterm()) << "the player did not end on SIGTERM";
}
