// The photo editor as a user sees it: the main program on the GTK backend
// under a private X server, a photo turned and brightened in the edit page,
// then with the crop frame over it; saved as PNG files in the build folder
// (build/screenshots/photo-editor*.png).
#include <cairo.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>

#include "LoopWait.h"
#include "PngColours.h"
#include "MyQelApp.h"
#include "PrivateDisplay.h"
#include "QelGtk.h"
#include "TestEnvironment.h"
#include "img/ImageFile.h"
#include "os/ProcessTable.h"
#include "qel/QelBackend.h"
#include "qel/QelHeadless.h"

namespace fs = std::filesystem;
namespace hl = qel::headless;

namespace {

using testloop::PumpFor;
using testloop::PumpUntil;
using testpng::DistinctColours;

// A photographed worksheet on a desk: paper, a heading, lines and a figure.
void WritePhoto(const fs::path& path) {
  // Pixels are stored three bytes each in blue, green, red order. The light factor peaks at 1.0 at
  // (700,500), where 0.8 + 0.2·1·1 gives paper of 236,232,220, and it falls toward the corners.
  const int width = 1600, height = 1200;
  img::Bitmap b = img::Bitmap::Create(width, height);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = b.mutable_row(y);
    for (int x = 0; x < width; ++x) {
      // The paper is the rectangle with x from 201 to 1399 and y from 81 to 1119. Every other
      // pixel keeps the desk colour.
      const bool paper = x > 200 && x < 1400 && y > 80 && y < 1120;
      const double light = 0.8 + 0.2 * std::cos((x - 700) / 900.0) * std::cos((y - 500) / 800.0);
      int r = int(120 * light), g = int(86 * light), bl = int(60 * light);  // the desk
      if (paper) r = int(236 * light), g = int(232 * light), bl = int(220 * light);
      const bool heading = paper && y > 180 && y < 260 && x > 320 && x < 1000;
      // The lines are 14-row bands every 60 rows, from y 341 to 1019. Their right end steps back
      // by 110 with (y/60)%4: at y=400, 400/60 is 6, 6%4 is 2, so the line ends at 1280-220=1060.
      const bool line = paper && y > 340 && y < 1020 && (y - 340) % 60 < 14 && x > 320 && x < 1280 - ((y / 60) % 4) * 110;
      const double dx = x - 1150, dy = y - 230;
      // The figure is a disc of radius 80 centred on (1150,230), and only on the paper.
      const bool figure = paper && dx * dx + dy * dy < 80 * 80;
      // The later assignment wins, so the figure covers a line and a line covers the heading.
      if (heading) r = 40, g = 70, bl = 140;
      if (line) r = g = bl = 60;
      if (figure) r = 200, g = 90, bl = 50;
      row[3 * x] = uint8_t(bl), row[3 * x + 1] = uint8_t(g), row[3 * x + 2] = uint8_t(r);
    }
  }
  img::JpegOptions o;
  o.quality = 92;
  img::SaveJpeg(b, path.string(), o);
}

class PhotoEditorScreenshot : public ::testing::Test {
 protected:
  void SetUp() override {
    // A missing X server skips the test before anything is written or started.
    SKIP_WITHOUT_X(testenv::StartPrivateDisplay(), "no X server could be started");
    ::setenv("DUNSELLOW_BUNDLE", (testenv::StageDir() / "Dunsellow.app").c_str(), 1);
    // The photo goes into the capture folder under HOME before InitInstance, so it is already
    // there when the edit page is opened.
    const fs::path media = fs::path(std::getenv("HOME")) / "Documents" / "Document Camera Media" / "Capture";
    fs::create_directories(media);
    WritePhoto(media / "Worksheet.jpg");
    ASSERT_EQ(theApp.InitInstance(), 1);
    // `started_` is set only once InitInstance returned 1, so TearDown calls ExitInstance only for
    // a program that started. The headless skip below still tears it down.
    started_ = true;
    SKIP_WITHOUT_X(!qel::IsHeadless(), "GTK cannot use the X server");
    theApp.GetMainFrame()->SetProcessTable(&processes_);
    out_ = testenv::BuildDir() / "screenshots";
    fs::create_directories(out_);
  }
  void TearDown() override {
    if (!started_) return;
    theApp.ExitInstance();
  }
  fs::path Shot(const char* name) {
    // Shot lets the loop run for 300 first, so the capture shows the latest changes. It uses
    // EXPECT, so a poor picture still lets the test go on.
    PumpFor(300);
    const fs::path png = out_ / name;
    EXPECT_TRUE(qel::gtk::SaveWindowPng(theApp.GetMainFrame(), png.string()));
    EXPECT_GE(DistinctColours(png), 16u) << png;  // not blank: the photo, text, icons
    return png;
  }

  fs::path out_;
  plat::FakeProcessTable processes_;
  bool started_ = false;
};

TEST_F(PhotoEditorScreenshot, ThePhotoEditedAndThenCropped) {
  CMyMainFrame* frame = theApp.GetMainFrame();
  // Commands are sent only once the native top-level window is mapped.
  ASSERT_TRUE(PumpUntil([frame] {
    GtkWidget* top = qel::gtk::NativeWindow(frame);
    return top && gtk_widget_get_mapped(top);
  }));
  // The command line is set and then read by GetCommand, as if it had arrived from outside.
  theApp.SetMacCommandLine(u"-Edit/Open");
  frame->GetCommand();
  // The test waits until the "imgc" view is effectively visible, which means the photo page is up.
  ASSERT_TRUE(PumpUntil([frame] {
    qel::Element* view = frame->Root()->FindByName("imgc", true);
    return view && view->EffectivelyVisible();
  }));
  // Three sliders are moved to 15, 20 and 3, then both rotate buttons are clicked in turn, before
  // the first shot.
  ASSERT_TRUE(hl::MoveSlider(frame, "hscrl_1", 15));
  ASSERT_TRUE(hl::MoveSlider(frame, "hscrl_2", 20));
  ASSERT_TRUE(hl::MoveSlider(frame, "hscrl_3", 3));
  ASSERT_TRUE(hl::Click(frame, "butn_rotate_right"));
  ASSERT_TRUE(hl::Click(frame, "butn_rotate_left"));
  Shot("photo-editor.png");
  // Checking "chck_Crop" shows the crop frame, and its "butn_Crop" must be visible for the second
  // shot.
  ASSERT_TRUE(hl::Click(frame, "chck_Crop"));
  EXPECT_TRUE(frame->Root()->FindByName("butn_Crop", true)->EffectivelyVisible());
  Shot("photo-editor-crop.png");
  // The edits are dropped here, so leaving asks nothing.
  ASSERT_TRUE(hl::Click(frame, "butn_Cancel"));
  // After Cancel, Reset is clicked, and it must end up disabled.
  ASSERT_TRUE(hl::Click(frame, "butn_Reset"));
  EXPECT_FALSE(frame->Root()->FindByName("butn_Reset", true)->EffectivelyEnabled());
}

}  // namespace
