// The mark on a photo printed larger than its pixels allow, as a user meets
// it at the X server: it stands out on a yellow photo, and resting the
// pointer on it shows a tool tip that says what it means.
#include "PrintwellClickFixture.h"

using namespace printwelltest;

namespace {

class PrintwellMarks : public PrintwellClick {
 protected:
  // Photos of one yellow and few pixels in place of the fixture's.
  void YellowPhotos() {
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
      emailtest::Ffmpeg("-f lavfi -i color=c=yellow:s=160x120 -frames:v 1", dir_ / name);
    }
  }
  // The centre on the screen of the amber of the marks inside the preview
  // (the first mark found, going down the screen); none when there is none.
  std::optional<POINT> AmberCentre(CQelWindow* w) {
    std::optional<POINT> at;
    user_->OnMain([&] {
      const std::optional<POINT> corner = ScreenOf(w, POINT{0, 0});
      qel::Element* view = hl::FindElement(w, "cata_printpreview1");
      if (!corner || !view) return;
      const SRect32 b = view->Bounds();
      GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), corner->x + b.left,
                                                   corner->y + b.top, b.right - b.left, b.bottom - b.top);
      if (!shot) return;
      const int stride = gdk_pixbuf_get_rowstride(shot), n = gdk_pixbuf_get_n_channels(shot);
      const guchar* px = gdk_pixbuf_get_pixels(shot);
      long sx = 0, sy = 0, count = 0;
      int firstY = -1;
      for (int y = 0; y < gdk_pixbuf_get_height(shot); ++y) {
        for (int x = 0; x < gdk_pixbuf_get_width(shot); ++x) {
          const guchar* p = px + y * stride + x * n;
          const bool amber = std::abs(p[0] - 0xf5) < 20 && std::abs(p[1] - 0xc2) < 20 && p[2] < 60;
          if (!amber || (firstY >= 0 && y > firstY + 20)) continue;
          if (firstY < 0) firstY = y;
          if (count && std::abs(x - sx / count) > 20) continue;
          sx += x, sy += y, ++count;
        }
      }
      g_object_unref(shot);
      if (count > 20) at = POINT{corner->x + b.left + int32_t(sx / count), corner->y + b.top + int32_t(sy / count)};
    });
    return at;
  }
};

TEST_F(PrintwellMarks, TheLowResolutionMarkSaysWhatItMeans) {
  YellowPhotos();
  StartPrinting();
  Script([&] {
    CQelWindow* w = WaitForDialog();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(OnePhotoAPage(w));
    ASSERT_TRUE(StripFollows(w, 3));
    std::optional<POINT> mark;
    ASSERT_TRUE(user_->WaitFor([&] { return (mark = AmberCentre(w)).has_value(); })) << "no mark on the photo";
    // Beside the mark: no tip.
    ASSERT_TRUE(user_->MoveTo(POINT{mark->x - 60, mark->y - 60}));
    for (int i = 0; i < 10; ++i) user_->Settle();
    EXPECT_EQ(user_->ToolTip(), "");
    // The layout box's tip, gone with the click on it, holds back the next
    // one for a while.
    ASSERT_TRUE(user_->WaitFor(testenv::NoTipHeldBack)) << "GTK holds back the tips";
    ASSERT_TRUE(user_->MoveTo(*mark));
    EXPECT_TRUE(user_->WaitFor([&] { return testenv::ShownToolTip().find("may print blurred") != std::string::npos; }))
        << "the tip says \"" << user_->ToolTip() << "\"";
    for (int i = 0; i < 10; ++i) user_->Settle();
    EXPECT_TRUE(SaveScreen(w, testenv::BuildDir() / "screenshots/print-dialog-low-resolution-tip.png"));
    ASSERT_TRUE(Click(w, "butn_Cancel"));
  });
  EXPECT_EQ(answer_, 0);
}

}  // namespace
