// What a user sees, saved as PNG files in the build folder: the main window
// with a picture, and full screen with its toolbar.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "PrivateDisplay.h"
#include "StagedSupport.h"
#include "TestEnvironment.h"

namespace fs = std::filesystem;
using namespace vistreltest;

namespace {

// A screenshot's place in the build folder, the last run's file gone.
fs::path NewShot(const char* name) {
  const fs::path shots = testenv::BuildDir() / "screenshots";
  fs::create_directories(shots);
  fs::remove(shots / name);
  return shots / name;
}

}  // namespace

TEST(ViewerScreenshot, TheWindowWithAPictureAndFullScreenWithTheToolbar) {
  SKIP_WITHOUT_X(HaveXTools(), "the X tools are not installed");
  fs::path dir = testenv::MakeTempDir("screens");
  fs::path viewer = ViewerCopy(dir);
  fs::path photo = dir / "halves.jpg";
  WriteTwoColourJpeg(photo, 1600, 1200);
  const fs::path window = NewShot("viewer-window.png"), full = NewShot("viewer-fullscreen.png");

  // The picture's red half is on screen: shot. Then F through the keyboard,
  // and the same for full screen. SIGTERM reaches the viewer once
  // (StagedViewerTest.cpp says why --foreground).
  fs::path script = dir / "run.sh";
  testenv::WriteFile(script,
                     "viewer=\"$1\"; photo=\"$2\"; window=\"$3\"; full=\"$4\"; helpers=\"$5\"\n"
                     "timeout --foreground \"$LIMIT\" \"$viewer\" \"$photo\" & pid=$!\n"
                     "/usr/bin/python3 \"$helpers/shoot-when.py\" \"$window\" 208 32 32 60000 \"$LIMIT\" || echo no-window-picture\n"
                     "id=$(xdotool search --sync --onlyvisible --name 'Dunsellow Vistrel' | head -1)\n"
                     "xdotool windowfocus --sync \"$id\" && xdotool key f\n"
                     "/usr/bin/python3 \"$helpers/shoot-when.py\" \"$full\" 208 32 32 300000 \"$LIMIT\" || echo no-full-screen\n"
                     "kill -TERM $pid; wait $pid\n");
  EXPECT_EQ(RunOnPrivateX(script, {viewer.string(), photo.string(), window.string(), full.string(),
                                   HelperDir().string()}),
            0);

  // The window: both halves of the picture, fitted into a 640 x 480 area.
  long red = CountNear(window, 0xd0, 0x20, 0x20), blue = CountNear(window, 0x20, 0x40, 0xd0);
  EXPECT_GT(red, 100000);
  EXPECT_GT(blue, 100000);
  EXPECT_LT(red + blue, 640 * 480 + 5000);  // the window shows it fitted, not the whole screen

  // Full screen: the picture fills the screen's height (1067 x 800 of 1280 x
  // 800), and the toolbar covers its corner.
  long fullRed = CountNear(full, 0xd0, 0x20, 0x20), fullBlue = CountNear(full, 0x20, 0x40, 0xd0);
  EXPECT_GT(fullRed, 380000);
  EXPECT_GT(fullBlue, 300000);
  EXPECT_LT(fullBlue, 1067 * 800 / 2 - 556 * 56 / 2);
}

// Started on a folder, the viewer shows its photos; started on nothing, the
// picture area says there is nothing to show instead of staying black.
TEST(ViewerScreenshot, StartedOnAFolderOrOnNothing) {
  SKIP_WITHOUT_X(HaveXTools(), "the X tools are not installed");
  fs::path dir = testenv::MakeTempDir("screens-folder");
  fs::path viewer = ViewerCopy(dir);
  fs::path folder = dir / "Trip";
  fs::create_directories(folder);
  WriteTwoColourJpeg(folder / "halves.jpg", 1600, 1200);
  const fs::path ofFolder = NewShot("viewer-folder.png"), empty = NewShot("viewer-empty.png");

  fs::path script = dir / "run.sh";
  testenv::WriteFile(script,
                     "viewer=\"$1\"; folder=\"$2\"; shot=\"$3\"; empty=\"$4\"; helpers=\"$5\"\n"
                     "timeout --foreground \"$LIMIT\" \"$viewer\" \"$folder\" & pid=$!\n"
                     "/usr/bin/python3 \"$helpers/shoot-when.py\" \"$shot\" 208 32 32 60000 \"$LIMIT\" || echo no-folder-picture\n"
                     "kill -TERM $pid; wait $pid\n"
                     "timeout --foreground \"$LIMIT\" \"$viewer\" & pid=$!\n"
                     "/usr/bin/python3 \"$helpers/shoot-when.py\" \"$empty\" 141 143 150 120 \"$LIMIT\" 10 || echo no-empty-text\n"
                     "kill -TERM $pid; wait $pid\n");
  EXPECT_EQ(RunOnPrivateX(script, {viewer.string(), folder.string(), ofFolder.string(), empty.string(),
                                   HelperDir().string()}),
            0);
  EXPECT_GT(CountNear(ofFolder, 0xd0, 0x20, 0x20), 100000);
  EXPECT_GT(CountNear(ofFolder, 0x20, 0x40, 0xd0), 100000);
  // "No picture to show" in the text's own grey (the dimmed buttons are
  // near it, not on it).
  EXPECT_GT(CountNear(empty, 0x8d, 0x8f, 0x96, 10), 120);
}
