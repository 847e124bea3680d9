// The staged player as a user meets it on a private X server: started on a
// movie whose name holds a double quote, then handed 3000 long paths by a
// second start, then more files than it takes by a third, which it says in
// a dialog. Screenshots in the build folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "MediaTools.h"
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

// A window on screen whose title the regular expression matches whole
// (xdotool reads titles as UTF-8).
std::string Title(const std::string& title) { return testenv::TitleRegex(title, "Dunsellow Playvane"); }

bool Shown(const std::string& title, int seconds = 60) {
  return WaitFor([&] {
    int status = 0;
    mediatools::Run("xdotool search --onlyvisible --name " + mediatools::Quote(Title(title)) + " 2>/dev/null",
                    &status);
    return status == 0;
  }, seconds);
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
  mediatools::Run("eval $(xdotool search --onlyvisible --name " +
                  mediatools::Quote(Title("clip-0\\.mov - Dunsellow Playvane")) +
                  " getwindowgeometry --shell) && xdotool mousemove $((X + 77)) $((Y + HEIGHT - 34)) click 1");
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

namespace {

// A movie of one colour (or the test pattern), a minute long so that none
// plays out while the test looks at it.
fs::path Movie(const fs::path& path, const std::string& source) {
  int status = 0;
  const std::string log = mediatools::Run("ffmpeg -v error -y -f lavfi -i " + source +
                                          (source.find('=') == std::string::npos ? "=" : ":") +
                                          "size=320x240:rate=5:duration=60 -c:v mjpeg -q:v 5 -pix_fmt yuvj420p " +
                                          mediatools::Quote(path) + " 2>&1",
                                          &status);
  EXPECT_EQ(status, 0) << log;
  return path;
}

// Clicks the button `fromLeft` pixels from the left of the player's window
// titled `from` (a regular expression), in its bar under the picture, and
// waits for the window titled `to`. The window takes its movie's size once
// the movie is open, and the window manager applies that after the title
// changed: a click aimed by the size before misses the button, and is aimed
// again while the window still shows `from`.
constexpr int kPrevious = 77, kNext = 222;
bool Step(const std::string& from, int fromLeft, const std::string& to) {
  const std::string suffix = "\\.mov - Dunsellow Playvane";
  const std::string window = "xdotool search --onlyvisible --name " + mediatools::Quote(Title(from + suffix));
  for (int aim = 0; aim < 6; ++aim) {
    mediatools::Run("eval $(" + window + " getwindowgeometry --shell) && xdotool mousemove $((X + " +
                    std::to_string(fromLeft) + ")) $((Y + HEIGHT - 34)) click 1");
    if (WaitFor([&] { return Shown(to + suffix, 0); }, 5)) return true;
    int status = 0;
    mediatools::Run(window + " >/dev/null 2>&1", &status);
    if (status != 0) return Shown(to + suffix);
  }
  return false;
}

// The colour fills much of the screen (the movie shows), screenshots taken
// until it does; the last is kept as `name`.
bool ColourShown(const std::string& name, int r, int g, int b) {
  return WaitFor([&] { return testpng::CountNear(Shot(name), r, g, b, 30) >= 20000; }, 60);
}

}  // namespace

// Linux names are bytes: "caf\xe9" (Latin-1, as old cameras and cards write
// it) and "ctl\x01" (a control character, as a bad copy leaves) beside an
// ordinary name and 4000 movies of 270-byte paths, given to a first start
// and then to a second start: both play every movie in order (the odd ones
// in their own colours, none said to be damaged; Previous from the first
// the 4000th), each under a readable title, the bytes that are not text
// shown as U+FFFD. Screenshots in the build folder.
TEST(PlayerHandOver, NamesOfAnyBytesReachThePlayerByAFirstAndASecondStartAndPlayInOrder) {
  SKIP_WITHOUT_X(std::system("{ command -v Xvfb && command -v xdotool && command -v import; } >/dev/null 2>&1") == 0,
                 "the X tools are not installed");
  SKIP_WITHOUT_X(testenv::StartPrivateDisplay(), "no X server could start");
  SKIP_WITHOUT_X(testenv::StartWindowManager(), "openbox did not start");
  const fs::path dir = testenv::MakeTempDir("bytes");
  const fs::path latin1 = dir / "caf\xe9.mov", control = dir / "ctl\x01.mov";
  std::vector<std::string> given{Movie(dir / "a.mov", "testsrc2").string(),
                                 Movie(latin1, "color=c=0x20c030").string(),
                                 Movie(control, "color=c=0xe0d020").string()};
  const fs::path deep = dir / std::string(270 - dir.string().size() - 15, 'd');
  fs::create_directories(deep);
  const fs::path grey = Movie(deep / "grey.mov", "color=c=gray");
  for (int i = 0; i < 4000; ++i) {
    given.push_back((deep / ("clip-" + std::to_string(i) + ".mov")).string());
    fs::create_hard_link(grey, given.back());
  }
  EXPECT_GE(given[1003].size(), 270u);
  const std::string fffd = "\xef\xbf\xbd";
  const fs::path errors = dir / "stderr.txt";
  // Each start is walked the same way: the first movie, Next to each odd
  // name (its colour on screen), Next to the first of the 4000, Previous
  // back to the first and once more to the 4000th.
  auto walk = [&](const std::string& start) {
    SCOPED_TRACE(start);
    const std::string caf = "caf" + fffd, ctl = "ctl" + fffd;
    ASSERT_TRUE(Shown("a\\.mov - Dunsellow Playvane")) << testenv::ReadFile(errors);
    ASSERT_TRUE(Step("a", kNext, caf)) << testenv::ReadFile(errors);
    EXPECT_TRUE(ColourShown("player-" + start + "-latin1-name.png", 0x20, 0xc0, 0x30));
    ASSERT_TRUE(Step(caf, kNext, ctl)) << testenv::ReadFile(errors);
    EXPECT_TRUE(ColourShown("player-" + start + "-control-name.png", 0xe0, 0xd0, 0x20));
    ASSERT_TRUE(Step(ctl, kNext, "clip-0"));
    ASSERT_TRUE(Step("clip-0", kPrevious, ctl));
    ASSERT_TRUE(Step(ctl, kPrevious, caf));
    ASSERT_TRUE(Step(caf, kPrevious, "a"));
    ASSERT_TRUE(Step("a", kPrevious, "clip-3999"));
    EXPECT_EQ(testenv::XWindowsShownTitled("Dunsellow Playvane"), 0) << "something was said";
    EXPECT_EQ(testenv::ReadFile(errors).find("cannot be played"), std::string::npos) << testenv::ReadFile(errors);
  };
  StagedPlayer player(given, true, errors);
  ASSERT_TRUE(player.Started());
  walk("first-start");
  EXPECT_EQ(StagedPlayer(given, true, dir / "second.txt").Ended(60), 0) << testenv::ReadFile(dir / "second.txt");
  walk("second-start");
  EXPECT_TRUE(player.EndsOnSigterm()) << "the player did not end on SIGTERM";
}

// Linux paths go to 4095 bytes: a movie at a path of 4000 bytes is played
// by a first start and, handed over with another, by a second start, under
// its name, said nothing; a text file handed over with it is said in a
// window, its name readable, and on standard error escaped. Screenshots in
// the build folder.
TEST(PlayerHandOver, AMovieAtA4000BytePathIsPlayedByAFirstAndASecondStart) {
  SKIP_WITHOUT_X(std::system("{ command -v Xvfb && command -v xdotool && command -v import; } >/dev/null 2>&1") == 0,
                 "the X tools are not installed");
  SKIP_WITHOUT_X(testenv::StartPrivateDisplay(), "no X server could start");
  SKIP_WITHOUT_X(testenv::StartWindowManager(), "openbox did not start");
  const fs::path dir = testenv::MakeTempDir("deep");
  const fs::path deep = testenv::PathOfLength(dir, 4000, "long.mov");
  fs::create_hard_link(Movie(dir / "green.mov", "color=c=0x20c030"), deep);
  const std::string a = Movie(dir / "a.mov", "testsrc2").string();
  const fs::path errors = dir / "stderr.txt";

  StagedPlayer player({deep.string()}, true, errors);
  ASSERT_TRUE(player.Started());
  EXPECT_TRUE(Shown("long\\.mov - Dunsellow Playvane")) << testenv::ReadFile(errors);
  EXPECT_TRUE(ColourShown("player-4000-byte-path-first-start.png", 0x20, 0xc0, 0x30));

  EXPECT_EQ(StagedPlayer({a, deep.string()}, true, dir / "second.txt").Ended(60), 0)
      << testenv::ReadFile(dir / "second.txt");
  ASSERT_TRUE(Shown("a\\.mov - Dunsellow Playvane")) << testenv::ReadFile(errors);
  ASSERT_TRUE(Step("a", kNext, "long")) << testenv::ReadFile(errors);
  EXPECT_TRUE(ColourShown("player-4000-byte-path-second-start.png", 0x20, 0xc0, 0x30));
  EXPECT_EQ(testenv::XWindowsShownTitled("Dunsellow Playvane"), 0) << "something was said";
  EXPECT_EQ(testenv::ReadFile(errors).find("skipped"), std::string::npos) << testenv::ReadFile(errors);

  // A file it does not play, handed over with them, is said in a window
  // over the player, which its OK closes.
  const fs::path notes = dir / "notes \x1b[31mred\x07.txt";
  testenv::WriteFile(notes, "text");
  EXPECT_EQ(StagedPlayer({deep.string(), notes.string()}, true, dir / "third.txt").Ended(60), 0)
      << testenv::ReadFile(dir / "third.txt");
  EXPECT_TRUE(WaitFor([] { return testenv::XWindowsShownTitled("Dunsellow Playvane") == 1; }, 60))
      << "nothing was said";
  Shot("player-left-out-said.png");
  mediatools::Run("eval $(xdotool search --onlyvisible --name '^Dunsellow Playvane$' getwindowgeometry --shell) && "
                  "xdotool mousemove $((X + WIDTH - 70)) $((Y + HEIGHT - 30)) click 1");
  EXPECT_TRUE(WaitFor([] { return testenv::XWindowsShownTitled("Dunsellow Playvane") == 0; }, 60))
      << "the dialog stayed";
  EXPECT_TRUE(Shown("long\\.mov - Dunsellow Playvane"));
  EXPECT_NE(testenv::ReadFile(errors).find("notes \\033[31mred\\007.txt\" is not a movie or sound file it plays"),
            std::string::npos)
      << testenv::ReadFile(errors);
  EXPECT_TRUE(player.EndsOnSigterm()) << "the player did not end on SIGTERM";
}
