// The main program at a display scale of 2 (QEL_SCALE, given to this
// program's every test: GTK takes the scale once, when it starts): GTK
// scales the window, the program's own sizes are not scaled again.
#include "ScreensOnDisplay.h"

namespace {

TEST_F(ScreensOnDisplay, AtScaleTwoTheWindowIsScaledOnce) {
  Start();
  EXPECT_DOUBLE_EQ(g_dRatio, 1.0) << "GTK scales; the program's own sizes do not scale again";
  Window root = 0;
  int x = 0, y = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  ASSERT_TRUE(testloop::PumpUntil([&] {
    XGetGeometry(XDisplay(), XWindow(), &root, &x, &y, &width, &height, &border, &depth);
    return width >= 1440;
  }));
  EXPECT_EQ(width, 1440u) << "720 pixels of layout at scale 2";
  EXPECT_EQ(height, 1080u);
  SRect32 b = Frame()->Bounds();
  EXPECT_EQ(b.right - b.left, 720) << "the toolkit's sizes stay in layout pixels";
}

}  // namespace
