// The whole way from the camera to the viewer, with real processes: run
// alone, as other tests end every viewer process of the user.
#include <signal.h>

#include <algorithm>
#include <cstdlib>

#include "CaptureAlbumFixture.h"
#include "PrivateDisplay.h"
#include "StagedProcesses.h"
#include "WindowTitles.h"

namespace {

std::vector<pid_t> OurViewers() {
  return testenv::OurProcessesOf(testenv::StageDir() /
                                 "Dunsellow.app/Contents/Dunsellow Vistrel.app/Contents/MacOS/Dunsellow Vistrel");
}

}  // namespace

// The whole way: a photo from the stand-in camera, "View" in the album
// starting the real viewer on a private X server with the album's asset
// list, the viewer's title naming the photo, and a second "View" reaching
// that same viewer process.
TEST_F(CaptureAlbum, APhotoTakenOpensInTheViewerAndASecondViewReachesTheSameViewer) {
  SKIP_WITHOUT_X(std::system("{ command -v Xvfb && command -v xwininfo; } >/dev/null 2>&1") == 0, "no Xvfb");
  Open();
  ASSERT_TRUE(WaitForPicture());
  // This process keeps its headless toolkit; the viewer it starts draws on
  // a private X server with GTK.
  SKIP_WITHOUT_X(testenv::StartPrivateDisplay(), "no X server could start");
  ::setenv("QEL_BACKEND", "gtk", 1);
  ::setenv("GSETTINGS_BACKEND", "memory", 1);  // no dconf worker and D-Bus threads
  ::setenv("NO_AT_BRIDGE", "1", 1);
  plat::SetSpawnFunction(nullptr);

  auto takeAndView = [this](size_t photoNumber) -> std::string {
    Command(u"-Capture/Capture");
    EXPECT_TRUE(WaitFor([&] { return Trace("capture photo ").size() == photoNumber; }));
    const std::vector<std::string> photos = Trace("capture photo ");
    if (photos.size() != photoNumber) return {};
    const fs::path photo = photos.back().substr(std::string("capture photo ").size());
    qel::Album* album = Shown();
    std::vector<std::string> names = Names(album);
    auto at = std::find(names.begin(), names.end(), photo.filename().string());
    EXPECT_NE(at, names.end()) << photo;
    if (at == names.end()) return {};
    SelectOnly(album, int32_t(at - names.begin()));
    EXPECT_TRUE(Press("butn_Media"));
    return photo.filename().string();
  };
  auto titled = [this](const std::string& name) {
    return WaitFor([&] { return testenv::XWindowOfName(name, "Dunsellow Vistrel"); }, 60);
  };

  const std::string first = takeAndView(1);
  ASSERT_FALSE(first.empty());
  EXPECT_TRUE(titled(first)) << "the viewer never showed " << first;
  const std::vector<pid_t> viewers = OurViewers();
  EXPECT_EQ(viewers.size(), 1u);

  const std::string second = takeAndView(2);
  ASSERT_FALSE(second.empty());
  EXPECT_NE(second, first);
  EXPECT_TRUE(titled(second)) << "the second view never reached the viewer";
  EXPECT_EQ(OurViewers(), viewers) << "a second viewer was started";

  for (pid_t pid : OurViewers()) ::kill(pid, SIGTERM);
  EXPECT_TRUE(WaitFor([] { return OurViewers().empty(); }, 30));
  ::unsetenv("QEL_BACKEND");
  ::unsetenv("GSETTINGS_BACKEND");
  ::unsetenv("NO_AT_BRIDGE");
}

// "View" on a photo beside one whose name holds a double quote starts the
// real viewer with both: the chosen one shows, and Right (through the X
// server) brings the quoted one, its name whole in the title.
TEST_F(CaptureAlbum, ViewingBesideANameWithADoubleQuoteShowsBothInTheViewer) {
  SKIP_WITHOUT_X(std::system("{ command -v Xvfb && command -v xdotool && command -v import; } >/dev/null 2>&1") == 0,
                 "the X tools are not installed");
  const std::string odd = "it's \"odd\" \xc3\xbc.jpg";
  Photo(odd, 40, 60);
  Photo("a.jpg", 30, 200);
  Open();
  SKIP_WITHOUT_X(testenv::StartPrivateDisplay(), "no X server could start");
  ::setenv("QEL_BACKEND", "gtk", 1);
  ::setenv("GSETTINGS_BACKEND", "memory", 1);  // no dconf worker and D-Bus threads
  ::setenv("NO_AT_BRIDGE", "1", 1);
  plat::SetSpawnFunction(nullptr);
  // A viewer window on screen whose title the regular expression matches
  // whole (xdotool reads titles as UTF-8).
  auto shown = [this](const std::string& regex) {
    std::string quoted = "'";
    for (char c : testenv::TitleRegex(regex, "Dunsellow Vistrel")) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    const std::string search = "xdotool search --onlyvisible --name " + quoted + "' >/dev/null 2>&1";
    return WaitFor([&] { return std::system(search.c_str()) == 0; }, 60);
  };

  std::vector<std::string> names = Names(Shown());
  auto at = std::find(names.begin(), names.end(), "a.jpg");
  ASSERT_NE(at, names.end());
  SelectOnly(Shown(), int32_t(at - names.begin()));
  ASSERT_TRUE(Press("butn_Media"));
  ASSERT_TRUE(shown("a\\.jpg - Dunsellow Vistrel")) << "the viewer never showed the chosen photo";
  EXPECT_EQ(std::system("xdotool search --onlyvisible --name 'Dunsellow Vistrel' windowfocus --sync key Right"), 0);
  EXPECT_TRUE(shown("it's \"odd\" \xc3\xbc\\.jpg - Dunsellow Vistrel")) << "the quoted name never came";
  const fs::path shots = testenv::BuildDir() / "screenshots";
  fs::create_directories(shots);
  EXPECT_EQ(std::system(("import -window root '" + (shots / "album-viewer-quoted-name.png").string() + "'").c_str()), 0);

  for (pid_t pid : OurViewers()) ::kill(pid, SIGTERM);
  EXPECT_TRUE(WaitFor([] { return OurViewers().empty(); }, 30));
  ::unsetenv("QEL_BACKEND");
  ::unsetenv("GSETTINGS_BACKEND");
  ::unsetenv("NO_AT_BRIDGE");
}
