/*
 * Tests of the viewer's full-screen mode. They cover entering it by key or by ShowFullScreen, the
 * full-screen toolbar's commands and placement, a new command line arriving while in full screen,
 * and the two ways of closing. A headless render checks the toolbar's cut corners. Every test
 * starts from six pictures with the third one (index 2) shown.
 */
#include <cairo.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "BaseWnd.h"
#include "GlobalFun.h"
#include "TestEnvironment.h"
#include "TestView.h"
#include "ViewerFixture.h"
#include "qel/QelElement.h"
#include "qel/QelHeadless.h"
#include "qel/QelInput.h"
#include "qel/QelWideText.h"

using namespace vistreltest;

namespace {

class FullScreenTest : public ViewerFixture {
 protected:
  void SetUp() override {
    ViewerFixture::SetUp();
    pictures_ = MakePictures(6);
    ASSERT_TRUE(Start());
    // Quoting the path keeps it as one file if it contains spaces.
    SendCommandLine(u"\"" + pictures_[2] + u"\"");
    ASSERT_TRUE(Settle());
  }
  CFullScreenWnd& Full() { return Main().FullScreenWindow(); }
  qel::Element* ToolbarButton(const char* name) {
    // Toolbar elements are looked up in the toolbar's own panel, not in the main window.
    return qel::Element::From(Main().FullScreenToolbar().Panel()->GetElementByName(name, 1));
  }
  // The click is fired on the element directly, with no mouse position involved.
  void Click(const char* name) { qel::input::FireEvent(ToolbarButton(name), QEL_EV_CLICK, 0); }
  // Sends a key press followed by its release, both to the full-screen window.
  void FullKey(uint32_t code) {
    qel::input::Key(&Full(), code, true);
    qel::input::Key(&Full(), code, false);
  }

  std::vector<std::u16string> pictures_;
};

}  // namespace

TEST_F(FullScreenTest, TheKeyFCoversTheScreenWithTheToolbarAndEscapeLeaves) {
  // Only a key press is sent; the mode must already have switched before any release.
  qel::input::Key(&Main(), u'F', true);
  ASSERT_TRUE(Main().IsInFullScreenMode());
  EXPECT_FALSE(Main().IsWindowVisible());
  EXPECT_TRUE(Full().IsWindowVisible());
  SRect32 b = Full().Bounds();
  // The full-screen window is expected to cover a 1440 x 900 screen.
  EXPECT_EQ(b.right - b.left, 1440);
  EXPECT_EQ(b.bottom - b.top, 900);
  EXPECT_EQ(Full().GetCurPath(), pictures_[2]);
  EXPECT_EQ(Full().ShownPicture(), Main().ShownPicture());
  ASSERT_TRUE(Main().FullScreenToolbar().IsWindowVisible());
  // The toolbar sits in the bottom-right corner, 20 pixels in.
  SRect32 t = qel::Element::From(Main().FullScreenToolbar().Panel())->Bounds();
  // With the toolbar 20 pixels in from the corner, its right edge is at 1420 and its bottom at
  // 880.
  EXPECT_EQ(t.right, 1440 - 20);
  EXPECT_EQ(t.bottom, 900 - 20);

  // Key code 29 must move the full-screen view from index 2 to index 3.
  FullKey(29);  // the view's keys work in full screen
  ASSERT_TRUE(Settle());
  EXPECT_EQ(Full().GetCurIndex(), 3);

  FullKey(QEL_KEY_ESCAPE);
  EXPECT_FALSE(Main().IsInFullScreenMode());
  EXPECT_TRUE(Main().IsWindowVisible());
  EXPECT_FALSE(Full().IsWindowVisible());
  // Index 3 is set only in the full-screen window, so the main window showing it proves the state
  // is copied back on leaving.
  EXPECT_EQ(Main().GetCurIndex(), 3);  // the main window takes the state over
  // Leaving full screen must bring the cursor count back to 0.
  EXPECT_EQ(Full().ShowCursorCount(), 0);
}

TEST_F(FullScreenTest, ToolbarCommandsDriveTheFullScreenView) {
  Main().ShowFullScreen();
  ASSERT_TRUE(Main().IsInFullScreenMode());
  for (const char* name : {"butn_Previous", "butn_Next", "butn_ZoomIn", "butn_rotate_left"})
    EXPECT_TRUE(ToolbarButton(name)->Enabled()) << name;
  // Two Next clicks take the index from 2 to 4, and one Previous brings it back to 3.
  Click("butn_Next");
  Click("butn_Next");
  EXPECT_EQ(Full().GetCurIndex(), 4);
  Click("butn_Previous");
  EXPECT_EQ(Full().GetCurIndex(), 3);
  // The read must finish before Back, so the main window takes over a settled state.
  ASSERT_TRUE(Settle());
  Click("butn_Back");
  EXPECT_FALSE(Main().IsInFullScreenMode());
  EXPECT_EQ(Main().GetCurIndex(), 3);
}

TEST_F(FullScreenTest, ANewCommandLineMovesTheFullScreenViewAndKeepsFullScreen) {
  Main().ShowFullScreen();
  std::vector<std::u16string> others = {pictures_[5], pictures_[0]};
  // The new list has two pictures, so index 0 is pictures_[5]. The view must stay in full screen
  // with the main window still hidden.
  SendCommandLine(u"\"" + others[0] + u"\" \"" + others[1] + u"\"");
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(Main().IsInFullScreenMode());
  EXPECT_EQ(Full().GetCurIndex(), 0);
  EXPECT_EQ(Full().GetCurPath(), pictures_[5]);
  EXPECT_FALSE(Main().IsWindowVisible());
}

TEST_F(FullScreenTest, ACloseFromOutsideTheToolbarOnlyLeavesFullScreen) {
  Main().ShowFullScreen();
  // Close returns 0 without destroying the window; it only leaves full screen.
  EXPECT_EQ(Full().Close(), 0);
  EXPECT_TRUE(Full().IsCreated());
  EXPECT_FALSE(Main().IsInFullScreenMode());
  EXPECT_TRUE(Main().IsWindowVisible());
}

TEST_F(FullScreenTest, TheToolbarCloseButtonEndsTheViewer) {
  Main().ShowFullScreen();
  // Unlike a close from outside, this button destroys both windows and asks the application to
  // quit.
  Click("butn_close");
  EXPECT_FALSE(Main().IsCreated());
  EXPECT_FALSE(Full().IsCreated());
  EXPECT_TRUE(theApp.QuitRequested());
}

// The bar's corners are cut by the four corner masks: at each corner the
// full-screen view shows through, along the edges the bar is drawn.
TEST_F(FullScreenTest, TheToolbarHasItsCornersCut) {
  Main().ShowFullScreen();
  ASSERT_TRUE(Settle());
  const std::filesystem::path png = testenv::BuildDir() / "screenshots" / "viewer-fullscreen-toolbar.png";
  std::filesystem::create_directories(png.parent_path());
  ASSERT_TRUE(qel::headless::RenderPng(&Full(), png.string()));
  // The render is read back from the PNG file, so what is checked is the image that was written.
  cairo_surface_t* shot = cairo_image_surface_create_from_png(png.c_str());
  ASSERT_EQ(cairo_surface_status(shot), CAIRO_STATUS_SUCCESS);
  auto pixel = [&](int32_t x, int32_t y) {
    const uint8_t* d = cairo_image_surface_get_data(shot);
    // Reads the 32-bit pixel at byte offset y * stride + 4 * x. The points outside the bar are
    // still on screen because the bar sits 20 pixels in from the corner.
    return *reinterpret_cast<const uint32_t*>(d + y * cairo_image_surface_get_stride(shot) + 4 * x);
  };
  const SRect32 t = qel::Element::From(Main().FullScreenToolbar().Panel())->Bounds();
  const int32_t midX = (t.left + t.right) / 2, midY = (t.top + t.bottom) / 2;
  struct Edge {
    POINT on, beyond;  // a pixel of the bar's rectangle, and one just outside it
    bool cut;
  } edges[] = {
      {{t.left, t.top}, {t.left - 1, t.top - 1}, true},
      {{t.right - 1, t.top}, {t.right, t.top - 1}, true},
      {{t.right - 1, t.bottom - 1}, {t.right, t.bottom}, true},
      {{t.left, t.bottom - 1}, {t.left - 1, t.bottom}, true},
      {{midX, t.top}, {midX, t.top - 1}, false},
      {{t.right - 1, midY}, {t.right, midY}, false},
      {{midX, t.bottom - 1}, {midX, t.bottom}, false},
  };
  for (const Edge& e : edges) {
    EXPECT_EQ(pixel(e.on.x, e.on.y) == pixel(e.beyond.x, e.beyond.y), e.cut)
        << e.on.x << "," << e.on.y << (e.cut ? " drawn over the corner" : " not drawn");
  }
  // This is reached only when every ASSERT above has passed.
  cairo_surface_destroy(shot);
}
