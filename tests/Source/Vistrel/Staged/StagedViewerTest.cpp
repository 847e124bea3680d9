// The staged viewer started with an asset list, and a second start (as a
// second "View" in an album) reaching the same process.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "PrivateDisplay.h"
#include "StagedSupport.h"
#include "TestEnvironment.h"
#include "img/ImageFile.h"

using namespace vistreltest;

namespace fs = std::filesystem;

namespace {

// Script lines: title NAME waits for the viewer's window of that picture, as
// long as the viewer runs (the whole script is bounded by $LIMIT); the
// viewer is started in the background on the asset list "$2", its process
// id in $pid. timeout hands a SIGTERM on to the viewer only
// (--foreground): else it sends it twice, the second to its process group,
// and on a busy machine that one can come when the viewer, quitting after the
// first, no longer catches it and is killed by it.
constexpr const char* kStartViewer =
    "title() { until xdotool search --name \"^\xe2\x81\xa8$1\xe2\x81\xa9 - Dunsellow Vistrel\\$\" >/dev/null 2>&1; do\n"
    "  kill -0 $pid 2>/dev/null || return 1; sleep 0.1; done; return 0; }\n"
    "timeout --foreground \"$LIMIT\" \"$viewer\" --cmdl=\"\\\"$viewer\\\" -AssetFilePath \\\"$2\\\" -MBStatus \\\"\\\"\" & pid=$!\n";

}  // namespace

TEST(StagedViewer, AnAssetListOpensTheViewerAndASecondViewReachesTheSameProcess) {
  SKIP_WITHOUT_X(HaveXTools(), "the X tools are not installed");
  fs::path dir = testenv::MakeTempDir("staged");
  std::vector<fs::path> pictures;
  for (int i = 1; i <= 4; ++i) {
    pictures.push_back(dir / ("photo_" + std::to_string(i) + ".jpg"));
    testenv::WriteFile(pictures.back(), "picture");
  }
  fs::path first = AssetList(dir, "first.xml", pictures, 0);
  fs::path second = AssetList(dir, "second.xml", {pictures[2], pictures[3]}, 0);
  fs::path out = dir / "steps.txt";
  fs::path viewer = ViewerCopy(dir);

  // The script reports each step; the viewer runs until SIGTERM, as when the
  // main program ends it on a module switch.
  fs::path script = dir / "run.sh";
  testenv::WriteFile(script,
                     "viewer=\"$1\"; out=\"$4\"\n"
                     + std::string(kStartViewer) +
                     "title photo_1.jpg && echo first-shown >> \"$out\"\n"
                     "timeout \"$LIMIT\" \"$viewer\" --cmdl=\"-AssetFilePath \\\"$3\\\" -MBStatus \\\"\\\"\"\n"
                     "echo second-start-exit $? >> \"$out\"\n"
                     "title photo_3.jpg && echo second-shown >> \"$out\"\n"
                     "kill -0 $pid && echo first-still-running >> \"$out\"\n"
                     "kill -TERM $pid; wait $pid; echo viewer-exit $? >> \"$out\"\n");
  EXPECT_EQ(RunOnPrivateX(script, {viewer.string(), first.string(), second.string(), out.string()}), 0);
  EXPECT_EQ(testenv::ReadFile(out),
            "first-shown\nsecond-start-exit 0\nsecond-shown\nfirst-still-running\nviewer-exit 0\n");
}

TEST(StagedViewer, ANamedPipeCalledLikeAPhotoNeitherHangsTheViewerNorKeepsItFromQuitting) {
  SKIP_WITHOUT_X(HaveXTools(), "the X tools are not installed");
  fs::path dir = testenv::MakeTempDir("staged-fifo");
  const fs::path fifo = dir / "x.jpg";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::path list = AssetList(dir, "list.xml", {fifo}, 0);
  fs::path out = dir / "steps.txt";
  fs::path viewer = ViewerCopy(dir);
  // Nobody ever writes to the pipe. The viewer shows its name, then says in
  // its picture area's grey that it cannot be shown (the pipe was looked at
  // and refused), and SIGTERM ends it (timeout's own kill would answer 124
  // or 137).
  fs::path script = dir / "run.sh";
  testenv::WriteFile(script,
                     "viewer=\"$1\"; out=\"$3\"; shot=\"$4\"; helpers=\"$5\"\n"
                     + std::string(kStartViewer) +
                     "title x.jpg && echo shown >> \"$out\"\n"
                     "/usr/bin/python3 \"$helpers/shoot-when.py\" \"$shot\" 141 143 150 120 \"$LIMIT\" 10 && "
                     "echo refused >> \"$out\"\n"
                     "kill -TERM $pid; wait $pid; echo viewer-exit $? >> \"$out\"\n");
  EXPECT_EQ(RunOnPrivateX(script, {viewer.string(), list.string(), out.string(), (dir / "refused.png").string(),
                                   HelperDir().string()}),
            0);
  EXPECT_EQ(testenv::ReadFile(out), "shown\nrefused\nviewer-exit 0\n");
}

// A second start hands the running viewer 3000 paths of some 230 characters
// (1.4 MB as a command line, 22 times what one hand-over frame carries) and
// a name with a double quote: the viewer shows the first, and Left (from the
// first, the last) the quoted one, Left again the 3000th. Files that cannot
// be shown are said in the running viewer's window. Screenshots in the
// build folder.
TEST(StagedViewer, ASecondStartHandsThousandsOfLongPathsAndAQuotedNameToTheRunningViewer) {
  SKIP_WITHOUT_X(HaveXTools(), "the X tools are not installed");
  const fs::path dir = testenv::MakeTempDir("handover");
  const fs::path start = dir / "start.jpg";
  testenv::WriteFile(start, "");
  WriteTwoColourJpeg(start, 320, 240);
  const fs::path deep = dir / std::string(200, 'd');
  fs::create_directories(deep);
  const fs::path grey = deep / "grey.jpg";
  ASSERT_EQ(img::SaveJpeg(img::Bitmap::Filled(320, 240, 128), grey.string(), img::JpegOptions{}), img::Status::kOk);
  std::string paths;
  for (int i = 0; i < 3000; ++i) {
    const fs::path p = deep / ("photo-" + std::to_string(i) + ".jpg");
    fs::create_hard_link(grey, p);
    paths += p.string() + "\n";
  }
  const fs::path quoted = deep / "it's \"odd\" \xc3\xbc.jpg";
  WriteTwoColourJpeg(quoted, 640, 480);
  paths += quoted.string();
  testenv::WriteFile(dir / "paths.txt", paths);
  fs::path list = AssetList(dir, "start.xml", {start}, 0);
  fs::path out = dir / "steps.txt";
  fs::path viewer = ViewerCopy(dir);
  const fs::path shots = testenv::BuildDir() / "screenshots";
  fs::create_directories(shots);

  // The second start takes the paths from a file: one shell command line
  // could not hold them.
  fs::path script = dir / "run.sh";
  testenv::WriteFile(script,
                     "viewer=\"$1\"; out=\"$3\"; paths=\"$4\"; shots=\"$5\"; helpers=\"$6\"\n"
                     "command -v openbox >/dev/null && { openbox >/dev/null 2>&1 & }\n"
                     + std::string(kStartViewer) +
                     // shown REGEX: the viewer's window on screen is titled so (xdotool reads UTF-8 titles).
                     "shown() { t=\"$1\"; case \"$t\" in *' - Dunsellow Vistrel')\n"
                     "  t=\"\xe2\x81\xa8${t% - Dunsellow Vistrel}\xe2\x81\xa9 - Dunsellow Vistrel\";; esac\n"
                     "  until xdotool search --onlyvisible --name \"^$t\\$\" >/dev/null 2>&1; do\n"
                     "  kill -0 $pid 2>/dev/null || return 1; sleep 0.1; done; }\n"
                     "title start.jpg && echo first-shown >> \"$out\"\n"
                     "timeout \"$LIMIT\" /usr/bin/python3 -c 'import os,sys; "
                     "os.execv(sys.argv[1], [sys.argv[1]] + open(sys.argv[2]).read().split(\"\\n\"))' "
                     "\"$viewer\" \"$paths\"\n"
                     "echo second-start-exit $? >> \"$out\"\n"
                     "shown 'photo-0.jpg - Dunsellow Vistrel' && echo handed-over >> \"$out\"\n"
                     "import -window root \"$shots/viewer-handed-3000.png\"\n"
                     "id=$(xdotool search --sync --onlyvisible --name 'Dunsellow Vistrel' | head -1)\n"
                     "xdotool windowfocus --sync \"$id\" && xdotool key Left\n"
                     "shown \"it's \\\"odd\\\" \xc3\xbc.jpg - Dunsellow Vistrel\" && echo last-is-the-quoted-one >> \"$out\"\n"
                     "/usr/bin/python3 \"$helpers/shoot-when.py\" \"$shots/viewer-quoted-name.png\" 208 32 32 20000 \"$LIMIT\""
                     " && echo quoted-shown >> \"$out\"\n"
                     "xdotool key Left\n"
                     "shown 'photo-2999.jpg - Dunsellow Vistrel' && echo before-it-the-3000th >> \"$out\"\n"
                     "timeout \"$LIMIT\" \"$viewer\" \"$(dirname \"$paths\")/gone\"\n"
                     "echo third-start-exit $? >> \"$out\"\n"
                     "shown 'Dunsellow Vistrel' && echo refusal-shown >> \"$out\"\n"
                     "import -window root \"$shots/viewer-handed-nothing-to-show.png\"\n"
                     "kill -TERM $pid; wait $pid; echo viewer-exit $? >> \"$out\"\n");
  EXPECT_EQ(RunOnPrivateX(script, {viewer.string(), list.string(), out.string(), (dir / "paths.txt").string(),
                                   shots.string(), HelperDir().string()}),
            0);
  EXPECT_EQ(testenv::ReadFile(out),
            "first-shown\nsecond-start-exit 0\nhanded-over\nlast-is-the-quoted-one\nquoted-shown\nbefore-it-the-3000th\n"
            "third-start-exit 0\nrefusal-shown\nviewer-exit 0\n");
}

namespace {

// A JPEG of one colour.
void WriteSolidJpeg(const fs::path& path, uint8_t r, uint8_t g, uint8_t b) {
  img::Bitmap bitmap = img::Bitmap::Create(320, 240);
  for (int y = 0; y < 240; ++y) {
    uint8_t* row = bitmap.mutable_row(y);
    for (int x = 0; x < 320; ++x) {
      row[3 * x + 0] = b;
      row[3 * x + 1] = g;
      row[3 * x + 2] = r;
    }
  }
  img::JpegOptions options;
  options.quality = 92;
  ASSERT_EQ(img::SaveJpeg(bitmap, path.string(), options), img::Status::kOk);
}

}  // namespace

// Linux names are bytes: "caf\xe9" (Latin-1, as old cameras and cards write
// it) and "ctl\x01" (a control character, as a bad copy leaves) beside an
// ordinary name and 4000 pictures of 270-byte paths, given to a first start
// and then to a second start: both show every picture in order (the odd
// ones in their own colours, Left from the first the 4000th), each under a
// readable title, the bytes that are not text shown as U+FFFD. Screenshots
// in the build folder.
TEST(StagedViewer, NamesOfAnyBytesReachTheViewerByAFirstAndASecondStartAndShowInOrder) {
  SKIP_WITHOUT_X(HaveXTools(), "the X tools are not installed");
  const fs::path dir = testenv::MakeTempDir("bytes");
  const fs::path start = dir / "a.jpg";
  WriteTwoColourJpeg(start, 320, 240);
  WriteSolidJpeg(dir / "caf\xe9.jpg", 0x20, 0xc0, 0x30);   // green
  WriteSolidJpeg(dir / "ctl\x01.jpg", 0xe0, 0xd0, 0x20);   // yellow
  const fs::path deep = dir / std::string(270 - dir.string().size() - 16, 'd');
  fs::create_directories(deep);
  const fs::path grey = deep / "grey.jpg";
  ASSERT_EQ(img::SaveJpeg(img::Bitmap::Filled(320, 240, 128), grey.string(), img::JpegOptions{}), img::Status::kOk);
  std::string paths = start.string() + "\n" + (dir / "caf\xe9.jpg").string() + "\n" + (dir / "ctl\x01.jpg").string();
  for (int i = 0; i < 4000; ++i) {
    const fs::path p = deep / ("photo-" + std::to_string(i) + ".jpg");
    fs::create_hard_link(grey, p);
    paths += "\n" + p.string();
  }
  EXPECT_GE((deep / "photo-1000.jpg").string().size(), 270u);
  testenv::WriteFile(dir / "paths.txt", paths);
  fs::path out = dir / "steps.txt";
  fs::path viewer = ViewerCopy(dir);
  const fs::path shots = testenv::BuildDir() / "screenshots";
  fs::create_directories(shots);

  // The paths go as the bytes they are (python's bytes arguments); one
  // shell command line could not hold them. Each start is walked the same
  // way: the first picture, Right to each odd name (its colour on screen),
  // Right to the first of the 4000, Left back to the first and once more
  // to the 4000th.
  const std::string fffd = "\xef\xbf\xbd";
  fs::path script = dir / "run.sh";
  testenv::WriteFile(
      script,
      "viewer=\"$1\"; out=\"$2\"; paths=\"$3\"; shots=\"$4\"; helpers=\"$5\"\n"
      "command -v openbox >/dev/null && { openbox >/dev/null 2>&1 & }\n"
      "exec_viewer='import os,sys; os.execv(sys.argv[1], [sys.argv[1]] + open(sys.argv[2], \"rb\").read().split(b\"\\n\"))'\n"
      "shown() { until xdotool search --onlyvisible --name \"^\xe2\x81\xa8$1\xe2\x81\xa9 - Dunsellow Vistrel\\$\" >/dev/null 2>&1; do\n"
      "  kill -0 $pid 2>/dev/null || return 1; sleep 0.1; done; }\n"
      "key() { id=$(xdotool search --sync --onlyvisible --name 'Dunsellow Vistrel' | head -1)\n"
      "  xdotool windowfocus --sync \"$id\" && xdotool key \"$1\"; }\n"
      "colour() { /usr/bin/python3 \"$helpers/shoot-when.py\" \"$shots/$1\" $2 20000 \"$LIMIT\" 30; }\n"
      "walk() {\n"
      "  shown 'a\\.jpg' && echo \"$1 first\" >> \"$out\"\n"
      "  key Right; shown 'caf" + fffd + "\\.jpg' && colour \"viewer-$1-latin1-name.png\" '32 192 48' &&"
      " echo \"$1 latin1\" >> \"$out\"\n"
      "  key Right; shown 'ctl" + fffd + "\\.jpg' && colour \"viewer-$1-control-name.png\" '224 208 32' &&"
      " echo \"$1 control\" >> \"$out\"\n"
      "  key Right; shown 'photo-0\\.jpg' && echo \"$1 photo-0\" >> \"$out\"\n"
      "  key Left; key Left; key Left; shown 'a\\.jpg' && key Left; shown 'photo-3999\\.jpg' &&"
      " echo \"$1 photo-3999\" >> \"$out\"\n"
      "}\n"
      "timeout --foreground \"$LIMIT\" /usr/bin/python3 -c \"$exec_viewer\" \"$viewer\" \"$paths\" & pid=$!\n"
      "walk first-start\n"
      "timeout \"$LIMIT\" /usr/bin/python3 -c \"$exec_viewer\" \"$viewer\" \"$paths\"\n"
      "echo second-start-exit $? >> \"$out\"\n"
      "walk second-start\n"
      "kill -TERM $pid; wait $pid; echo viewer-exit $? >> \"$out\"\n");
  EXPECT_EQ(RunOnPrivateX(script, {viewer.string(), out.string(), (dir / "paths.txt").string(), shots.string(),
                                   HelperDir().string()}),
            0);
  EXPECT_EQ(testenv::ReadFile(out),
            "first-start first\nfirst-start latin1\nfirst-start control\nfirst-start photo-0\nfirst-start photo-3999\n"
            "second-start-exit 0\n"
            "second-start first\nsecond-start latin1\nsecond-start control\nsecond-start photo-0\n"
            "second-start photo-3999\n"
            "viewer-exit 0\n");
}

// A hand-over the running viewer cannot read (here a private list broken as
// the albums' writer used to break one, with a control character written
// raw) is said in its window, in the place of the picture, not only on
// standard error. Screenshot in the build folder.
TEST(StagedViewer, AHandOverThatCannotBeReadIsSaidInTheWindow) {
  SKIP_WITHOUT_X(HaveXTools(), "the X tools are not installed");
  const fs::path dir = testenv::MakeTempDir("refused");
  const fs::path start = dir / "start.jpg";
  WriteTwoColourJpeg(start, 320, 240);
  const fs::path list = AssetList(dir, "start.xml", {start}, 0);
  const fs::path ours = fs::path(std::getenv("XDG_RUNTIME_DIR")) / "dunsellow/assets";
  fs::create_directories(ours);
  const fs::path broken = ours / "123_456.xml";
  testenv::WriteFile(broken, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SelectedAssetList>\n"
                             "  <FilePath>/m/ctl\x01.jpg</FilePath>\n</SelectedAssetList>\n");
  const fs::path out = dir / "steps.txt", errors = dir / "stderr.txt";
  const fs::path viewer = ViewerCopy(dir);
  const fs::path shots = testenv::BuildDir() / "screenshots";
  fs::create_directories(shots);
  fs::path script = dir / "run.sh";
  testenv::WriteFile(script,
                     "viewer=\"$1\"; out=\"$3\"; broken=\"$4\"; shots=\"$5\"; helpers=\"$6\"\n"
                     "command -v openbox >/dev/null && { openbox >/dev/null 2>&1 & }\n"
                     + std::string(kStartViewer) +
                     "title start.jpg && echo first-shown >> \"$out\"\n"
                     "timeout \"$LIMIT\" \"$viewer\" --cmdl=\"-NamedFiles -AssetFilePath \\\"$broken\\\"\" 2>>\"$7\"\n"
                     "echo second-start-exit $? >> \"$out\"\n"
                     "until xdotool search --onlyvisible --name '^Dunsellow Vistrel$' >/dev/null 2>&1; do\n"
                     "  kill -0 $pid 2>/dev/null || break; sleep 0.1; done\n"
                     "xdotool search --onlyvisible --name '^Dunsellow Vistrel$' >/dev/null && echo said >> \"$out\"\n"
                     // The picture's red half goes from the screen.
                     "/usr/bin/python3 \"$helpers/shoot-when.py\" \"$shots/viewer-refused-hand-over.png\" 40 40 40 1 1;"
                     " /usr/bin/python3 -c 'import sys; from PIL import Image; "
                     "p = Image.open(sys.argv[1]).convert(\"RGB\").getdata(); "
                     "sys.exit(0 if sum(1 for c in p if c[0] > 180 and c[1] < 80 and c[2] < 80) < 100 else 1)' "
                     "\"$shots/viewer-refused-hand-over.png\" && echo picture-gone >> \"$out\"\n"
                     "kill -TERM $pid; wait $pid; echo viewer-exit $? >> \"$out\"\n");
  EXPECT_EQ(RunOnPrivateX(script, {viewer.string(), list.string(), out.string(), broken.string(), shots.string(),
                                   HelperDir().string(), errors.string()}),
            0);
  EXPECT_EQ(testenv::ReadFile(out), "first-shown\nsecond-start-exit 0\nsaid\npicture-gone\nviewer-exit 0\n");
  EXPECT_FALSE(fs::exists(broken)) << "the list stayed once read";
}
