// The main program's screens as a user sees them: the program in this
// process on the GTK backend under a private X server. The home page, the
// Options and About dialogs and a message box are saved as PNG files in the
// build folder (build/screenshots/); the main window's shape is read back
// from the X server.
#include <cairo.h>

#include <functional>
#include <set>
#include <string>

#include "MediaTools.h"
#include "ORVPubTools.h"
#include "PngColours.h"
#include "Profile.h"
#include "qel/QelMenuBar.h"
#include "qel/QelWideText.h"

// With Xlib's macros: last.
#include "ScreensOnDisplay.h"
#include <X11/extensions/shape.h>

namespace fs = std::filesystem;

namespace {

using testloop::PumpFor;
using testloop::PumpUntil;
using testpng::DistinctColours;

// The next modal window once it is on screen: saved, then closed.
struct ModalShot {
  fs::path png;
  bool saved = false;
};

void ShootNextModal(ModalShot* shot) {
  g_timeout_add(20, [](gpointer data) {
    auto* s = static_cast<ModalShot*>(data);
    for (CQelWindow* w : QelWindows()) {
      auto* modal = dynamic_cast<CQelModalWnd*>(w);
      if (!modal || !modal->InModal() || !Mapped(w)) continue;
      PumpFor(300);
      s->saved = qel::gtk::SaveWindowPng(w, s->png.string());
      modal->EndModal(CQelModalWnd::kResultCancel);
      return gboolean(G_SOURCE_REMOVE);
    }
    return gboolean(G_SOURCE_CONTINUE);
  }, shot);
}

TEST_F(ScreensOnDisplay, HomePageOptionsAboutAndAMessageBox) {
  // The home page with the program's own picture behind it.
  SaveProfileInt(u"Option", u"Background Mode", 2);
  Start();
  PumpFor(300);
  fs::path home = out_ / "main-window.png";
  ASSERT_TRUE(qel::gtk::SaveWindowPng(Frame(), home.string()));

  ModalShot options{out_ / "options.png"};
  ShootNextModal(&options);
  ASSERT_TRUE(QelChooseMenuCommand(Frame(), QelFourCC("opti")));
  EXPECT_TRUE(options.saved);

  ModalShot about{out_ / "about.png"};
  ShootNextModal(&about);
  ASSERT_TRUE(QelChooseMenuCommand(Frame(), QelFourCC("abou")));
  EXPECT_TRUE(about.saved);

  ModalShot box{out_ / "message-box.png"};
  ShootNextModal(&box);
  CORVPubTools::MessageBox(Frame()->GetWindowRef(),
                           u"This folder cannot be used as the media folder. The media folder stays as it was.\n\n"
                           u"You cannot save files in this folder.",
                           u"Dunsellow", 0x30);
  EXPECT_TRUE(box.saved);

  for (const fs::path& png : {home, options.png, about.png, box.png}) {
    SCOPED_TRACE(png.string());
    EXPECT_GE(DistinctColours(png), 16u);  // text, icons, controls, the picture
  }
}

// Two recordings a killed program left: at the start one message names
// both movies they became.
TEST_F(ScreensOnDisplay, TheMessageOfRecoveredRecordingsNamesBothMovies) {
  const fs::path media = testenv::MakeTempDir("media");
  SaveProfileString(u"Option", u"Media Folder", QelFromUTF8(media.string()).c_str());
  fs::create_directories(media / "Capture");
  for (const char* movie : {"Talvexa_Movie5.mov", "Talvexa_Movie6.mov"})
    ASSERT_TRUE(mediatools::WriteUnfinishedRecording(media / "Capture" / (std::string(".") + movie + ".part"), 3));
  ModalShot box{testenv::BuildDir() / "screenshots" / "recovered-movies.png"};
  ShootNextModal(&box);
  Start();
  ASSERT_TRUE(PumpUntil([&] { return box.saved; }));
  EXPECT_GE(DistinctColours(box.png), 16u);
  EXPECT_TRUE(fs::exists(media / "Capture" / "Talvexa_Movie5.mov"));
  EXPECT_TRUE(fs::exists(media / "Capture" / "Talvexa_Movie6.mov"));
}

// A recording made into a movie and one that must wait for the next
// start: one message names the movie, then the one that waits.
TEST_F(ScreensOnDisplay, TheMessageOfRecoveredRecordingsNamesTheOneLeftForTheNextStart) {
  const fs::path media = testenv::MakeTempDir("media");
  SaveProfileString(u"Option", u"Media Folder", QelFromUTF8(media.string()).c_str());
  fs::create_directories(media / "Capture");
  ASSERT_TRUE(mediatools::WriteUnfinishedRecording(media / "Capture" / ".Talvexa_Movie5.mov.part", 3));
  // Parts of a movie that hold no track: nothing to make a movie of now.
  std::string boxes;
  for (const char* type : {"ftyp", "moov", "moof", "mdat"}) boxes += std::string("\0\0\0\x10", 4) + type + std::string("qt  \0\0\0\0", 8);
  testenv::WriteFile(media / "Capture" / ".Talvexa_Movie6.mov.part", boxes);
  ModalShot box{testenv::BuildDir() / "screenshots" / "recovered-and-waiting.png"};
  ShootNextModal(&box);
  Start();
  ASSERT_TRUE(PumpUntil([&] { return box.saved; }));
  EXPECT_GE(DistinctColours(box.png), 16u);
  EXPECT_TRUE(fs::exists(media / "Capture" / "Talvexa_Movie5.mov"));
  EXPECT_EQ(testenv::ReadFile(media / "Capture" / ".Talvexa_Movie6.mov.part"), boxes);
}

TEST_F(ScreensOnDisplay, MainWindowShapeIsOnTheXServer) {
  Start();
  auto covered = [&](int x, int y) {
    int count = 0, ordering = 0;
    XRectangle* rects = XShapeGetRectangles(XDisplay(), XWindow(), ShapeBounding, &count, &ordering);
    bool in = false;
    for (int i = 0; i < count; ++i) {
      const XRectangle& r = rects[i];
      in = in || (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height);
    }
    if (rects) XFree(rects);
    return in;
  };
  SRect32 b = Frame()->Bounds();
  const int w = b.right - b.left, h = b.bottom - b.top;
  ASSERT_TRUE(PumpUntil([&] { return !covered(0, 0); })) << "the top-left corner is cut";
  EXPECT_FALSE(covered(w - 1, 0));
  EXPECT_TRUE(covered(w / 2, 0));
  EXPECT_TRUE(covered(0, h - 1));
  EXPECT_TRUE(covered(w - 1, h - 1));
}

}  // namespace
