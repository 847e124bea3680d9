// The staged player started where its display cannot be opened: it ends
// saying so, and leaves none of the private lists of its hand-over behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "StagedPlayer.h"
#include "TestEnvironment.h"

namespace fs = std::filesystem;
using namespace playertest;

namespace {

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

}  // namespace
