// The private X server the staged tests run on.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "PrivateDisplay.h"
#include "StagedSupport.h"
#include "TestEnvironment.h"

using namespace vistreltest;

namespace fs = std::filesystem;

// A server whose socket file went (another X server on a busy machine can
// take it away) is still reached through its abstract socket; it must keep
// taking clients one after another, however often its last client leaves.
TEST(PrivateX, ClientsOneAfterAnotherAreServedAfterTheSocketFileIsGone) {
  SKIP_WITHOUT_X(HaveXTools(), "the X tools are not installed");
  fs::path dir = testenv::MakeTempDir("private-x");
  fs::path out = dir / "steps.txt";
  fs::path script = dir / "run.sh";
  testenv::WriteFile(script,
                     "out=\"$1\"\n"
                     "rm -f \"/tmp/.X11-unix/X${DISPLAY#:}\"\n"
                     "for i in 1 2 3 4 5 6; do\n"
                     "  timeout 20 xwininfo -root >/dev/null 2>&1 && echo served >> \"$out\"\n"
                     "done\n");
  EXPECT_EQ(RunOnPrivateX(script, {out.string()}), 0);
  EXPECT_EQ(testenv::ReadFile(out), "served\nserved\nserved\nserved\nserved\nserved\n");
}
