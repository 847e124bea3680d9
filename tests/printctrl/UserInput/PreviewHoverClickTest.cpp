// The preview under a private X server, used through it as a user does:
// the pointer resting on a picture, a cell dragged with the closed hand, a
// zoomed paper scrolled with its bars, a picture panned in its cell, clicks
// beside the cells, a text and a date token, and the busy cursor. The
// cursor is read back from the X server (XFixes gives its theme name).
// Screenshots of each state go to the build folder's screenshots.
#include <gtest/gtest.h>

#include <optional>

#include "MacPiece.h"
#include "PictureFunctions.h"
#include "PngColours.h"
#include "PreviewScrollBar.h"
#include "PreviewTestSupport.h"
#include "PrintImageList.h"
#include "PrintPage.h"
#include "PrivateDisplay.h"
#include "QelGtk.h"
#include "TestEnvironment.h"
#include "TestPictures.h"
#include "XCursorName.h"
#include "XUser.h"
#include "qel/QelBackend.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kRed = 0xd01c28, kGreen = 0x26a269, kBlue = 0x1c71d8, kYellow = 0xf5c211;

std::string CursorNow() { return pvtest::XCursorName(); }

POINT Mid(const SRect32& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

class PreviewHoverClick : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_WITHOUT_X(testenv::StartPrivateDisplay(), "no X server could be started");
    SKIP_WITHOUT_X(testenv::StartWindowManager(), "no window manager");
    SKIP_WITHOUT_X(!qel::IsHeadless(), "GTK cannot use the X server");
    host_.emplace();
    user_.emplace();
    ASSERT_TRUE(user_->Ready()) << "the X server has no XTest";
    host_->Fill({kRed, kGreen, kBlue, kYellow});
    pv_ = host_->Preview();
    ASSERT_NE(pv_, nullptr);
    ASSERT_TRUE(user_->Focus(host_->window));
    ASSERT_TRUE(user_->WaitFor([&] { return user_->Where(host_->window, "cata_papersheet").has_value(); }));
  }
  void TearDown() override {
    user_.reset();
    host_.reset();
  }
  // A window point of the preview on the screen.
  POINT Screen(POINT p) {
    const SRect32 b = pv_->View()->Bounds();
    std::optional<POINT> c = user_->Where(host_->window, "cata_papersheet");
    return POINT{c->x - (b.left + b.right) / 2 + p.x, c->y - (b.top + b.bottom) / 2 + p.y};
  }
  POINT Between() const {
    const SRect32 a = pv_->CellRect(0), b = pv_->CellRect(1);
    return POINT{(a.right + b.left) / 2, (a.top + a.bottom) / 2};
  }
  bool CursorIs(const std::string& name) {
    return user_->WaitFor([&] { return CursorNow() == name; }, 10);
  }
  void Shoot(const char* name) {
    const fs::path shots = testenv::BuildDir() / "screenshots";
    fs::create_directories(shots);
    user_->Settle();
    ASSERT_TRUE(qel::gtk::SaveWindowPng(host_->window, (shots / name).string()));
    EXPECT_GT(testpng::DistinctColours(shots / name), 200u) << name;
  }
  void Set(long id, intptr_t v) { host_->Cmd(2, id, reinterpret_cast<const void*>(v)); }

  std::optional<pvtest::PreviewHost> host_;
  std::optional<testenv::XUser> user_;
  CPrintPreview* pv_ = nullptr;
};

}  // namespace

// The pointer resting on a picture: the frames, the copy badge and the open
// hand; on the badge it opens; gone from the window, all of it goes.
TEST_F(PreviewHoverClick, HoveringACellShowsItsFeedback) {
  ASSERT_TRUE(user_->MoveTo(Screen(host_->CellCentre(1))));
  ASSERT_TRUE(user_->WaitFor([&] { return pv_->FramesShown() && pv_->CopyCell() == 1; }));
  EXPECT_TRUE(user_->WaitFor([&] { return pv_->CopyBadge(pv_->CopyOnLeft())->EffectivelyVisible(); }));
  EXPECT_TRUE(CursorIs("grab")) << CursorNow();
  Shoot("print-preview-hover.png");
  const SRect32 badge = pv_->CopyBadge(pv_->CopyOnLeft())->Bounds();
  ASSERT_TRUE(user_->MoveTo(Screen(Mid(badge))));
  EXPECT_TRUE(user_->WaitFor([&] { return pv_->CopyPanel(pv_->CopyOnLeft())->EffectivelyVisible(); }));
  Shoot("print-preview-copy-buttons.png");
  // Off the window: within a tenth of a second the feedback is gone.
  std::optional<POINT> strip = user_->Where(host_->window, "albm_pages");
  ASSERT_TRUE(strip.has_value());
  ASSERT_TRUE(user_->MoveTo(*strip));
  EXPECT_TRUE(user_->WaitFor([&] { return !pv_->FramesShown() && !pv_->HoverTimerRunning(); }));
  EXPECT_FALSE(pv_->CopyBadge(true)->EffectivelyVisible());
  EXPECT_FALSE(pv_->CopyBadge(false)->EffectivelyVisible());
}

// A picture dragged onto another with the closed hand, the alias arrow
// over the cell it goes to; dropped there the two change places.
TEST_F(PreviewHoverClick, DraggingACellWithTheClosedHand) {
  CPrintPage* page = host_->Page();
  const int32_t a = page->GetCell(0)->resIndex, b = page->GetCell(3)->resIndex;
  const POINT from = host_->CellCentre(0);
  ASSERT_TRUE(user_->MoveTo(Screen(from)));
  ASSERT_TRUE(CursorIs("grab")) << CursorNow();
  ASSERT_TRUE(user_->PressAt(Screen(POINT{from.x + 3, from.y + 3})));
  ASSERT_TRUE(user_->MoveTo(Screen(POINT{from.x + 15, from.y + 12})));
  ASSERT_TRUE(user_->WaitFor([&] { return pv_->Drag().kind() != CPreviewDrag::kNone; }));
  EXPECT_TRUE(CursorIs("grabbing")) << CursorNow();
  ASSERT_TRUE(user_->MoveTo(Screen(host_->CellCentre(3))));
  EXPECT_TRUE(CursorIs("alias")) << CursorNow();
  Shoot("print-preview-dragging.png");
  ASSERT_TRUE(user_->ReleaseAt(Screen(host_->CellCentre(3))));
  EXPECT_TRUE(user_->WaitFor([&] { return page->GetCell(0)->resIndex == b && page->GetCell(3)->resIndex == a; }));
  EXPECT_TRUE(CursorIs("grab")) << CursorNow();
}

// Zoomed in step by step until the paper no longer fits: the bars appear;
// the vertical thumb dragged and the horizontal trough pressed scroll it.
TEST_F(PreviewHoverClick, ZoomingInUntilScrollBarsAppearAndScrollingWithThem) {
  // A paper of 12 x 16 inches.
  host_->manager->paper = SIZE{1200, 1600};
  host_->manager->area = SRect32{10, 10, 1190, 1590};
  host_->Cmd(11);
  CPreviewScrollBar* h = pv_->ScrollBar(true);
  CPreviewScrollBar* v = pv_->ScrollBar(false);
  for (int i = 0; i < 20 && !(h->Visible() && v->Visible()); ++i) host_->Cmd(3, 26);
  ASSERT_TRUE(h->Visible() && v->Visible()) << "zoom " << pv_->GetZoom();
  ASSERT_TRUE(user_->WaitFor([&] { return user_->Where(host_->window, v).has_value(); }));
  Shoot("print-preview-zoomed.png");
  const SRect32 t = v->Thumb();
  ASSERT_EQ(pv_->ScrollY(), 0);
  ASSERT_TRUE(user_->PressAt(Screen(Mid(t))));
  ASSERT_TRUE(user_->MoveTo(Screen(POINT{Mid(t).x, Mid(t).y + 30})));
  ASSERT_TRUE(user_->ReleaseAt(Screen(POINT{Mid(t).x, Mid(t).y + 30})));
  EXPECT_TRUE(user_->WaitFor([&] { return pv_->ScrollY() > 30; })) << pv_->ScrollY();
  const SRect32 ht = h->Thumb();
  ASSERT_TRUE(user_->ClickAt(Screen(POINT{ht.right + 8, Mid(ht).y})));
  EXPECT_TRUE(user_->WaitFor([&] { return pv_->ScrollX() > 0; }));
  Shoot("print-preview-scrolled.png");
  // The paper moved with the bars.
  const SRect32 content = pv_->ContentRect(), paper = pv_->PaperRect();
  EXPECT_EQ(paper.top, content.top + 12 - pv_->ScrollY());
  EXPECT_EQ(paper.left, content.left + 12 - pv_->ScrollX());
}

// A zoomed picture panned in its cell: while the button is held the rest
// of it shows dimmed round the cell; released, the pan is kept.
TEST_F(PreviewHoverClick, PanningACellShowsItDimmed) {
  CPrintPage* page = host_->Page();
  ASSERT_TRUE(page->DoZoomCellPic(0, 1));
  ASSERT_TRUE(page->DoZoomCellPic(0, 1));
  host_->Cmd(22);
  const SRect32 before = page->GetCell(0)->picRect;
  const POINT from = host_->CellCentre(0);
  ASSERT_TRUE(user_->PressAt(Screen(from)));
  ASSERT_TRUE(user_->MoveTo(Screen(POINT{from.x + 10, from.y + 6})));
  ASSERT_TRUE(user_->MoveTo(Screen(POINT{from.x + 20, from.y + 12})));
  ASSERT_TRUE(user_->WaitFor([&] { return pv_->Drag().kind() == CPreviewDrag::kPan; }));
  EXPECT_TRUE(CursorIs("grabbing")) << CursorNow();
  const fs::path shot = testenv::BuildDir() / "screenshots" / "print-preview-panning.png";
  Shoot("print-preview-panning.png");
  // The paper between cells 0 and 1 shows the red picture, three quarters white.
  cairo_surface_t* s = cairo_image_surface_create_from_png(shot.c_str());
  ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
  const POINT gap{pv_->CellRect(0).right + 2, from.y};
  const uint32_t px = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) +
                                                        size_t(gap.y) * size_t(cairo_image_surface_get_stride(s)))[gap.x] &
                      0xffffff;
  cairo_surface_destroy(s);
  EXPECT_NEAR(int(px >> 16), (0xd0 + 765) / 4, 6) << std::hex << px;
  EXPECT_NEAR(int((px >> 8) & 0xff), (0x1c + 765) / 4, 6) << std::hex << px;
  ASSERT_TRUE(user_->ReleaseAt(Screen(POINT{from.x + 20, from.y + 12})));
  EXPECT_TRUE(user_->WaitFor([&] { return pv_->Drag().kind() == CPreviewDrag::kNone; }));
  const SRect32 after = page->GetCell(0)->picRect;
  EXPECT_FALSE(after.left == before.left && after.top == before.top) << "nothing was panned";
}

// A double click on the paper beside the cells reaches the host as a
// double click on the paper (2128 with 1), a right click there as the
// right button (2116).
TEST_F(PreviewHoverClick, ClicksBesideTheCellsReachTheHost) {
  host_->heard.clear();
  ASSERT_TRUE(user_->DoubleClickAt(Screen(Between())));
  EXPECT_TRUE(user_->WaitFor([&] { return !host_->Heard(PRTC_DBLCLICK).empty(); }));
  EXPECT_EQ(host_->Heard(PRTC_DBLCLICK), std::vector<intptr_t>{1});
  ASSERT_TRUE(user_->ClickAt(Screen(POINT{Between().x, Between().y + 20}), 3));
  EXPECT_TRUE(user_->WaitFor([&] { return !host_->Heard(PRTC_RBUTTON).empty(); }));
  std::vector<intptr_t> mouse = host_->Heard(PRTC_MOUSE);
  EXPECT_NE(std::find(mouse.begin(), mouse.end(), CPrintPreview::kPaperDouble), mouse.end());
  EXPECT_NE(std::find(mouse.begin(), mouse.end(), CPrintPreview::kPaperRightDown), mouse.end());
}

// A text and a photo's date token on an index page, as the preview shows them.
TEST_F(PreviewHoverClick, ATextCellAndADateToken) {
  CMyTextInfo t;
  t.text = u"Summer at the lake";
  t.font.size = 30;
  t.font.attr[1] = 1;
  t.font.attr[2] = kTextBold;
  t.font.attr[3] = 2, t.font.attr[4] = 2, t.font.attr[5] = 1;  // a shadow
  t.font.attr[6] = 0xFFFFFF;
  t.font.attr[7] = 0x303030;
  ASSERT_EQ(host_->Project()->_AddText(t), 1);
  const long res = host_->Page()->GetCell(2)->resIndex;  // the blue photo
  const WCHAR* when = u"2024-07-21 16:05";
  const intptr_t shot[2] = {res, reinterpret_cast<intptr_t>(when)};
  ASSERT_EQ(host_->Cmd(2, 237, shot), 1);
  host_->manager->indexPrint = 1;
  const int32_t on = 1;
  host_->Cmd(2, 18, &on);
  host_->Cmd(2, 23, nullptr);  // no attention marks over the token
  ASSERT_TRUE(user_->MoveTo(Screen(Mid(pv_->CellRect(4)))));
  ASSERT_TRUE(user_->WaitFor([&] { return pv_->FramesShown(); }));
  EXPECT_EQ(pv_->CellAt(Mid(pv_->CellRect(4))), 4);
  Shoot("print-preview-text.png");
}

// While the control rebuilds its pages the window shows the busy cursor
// (asked of the X server at once, in the middle of the work: the watch is
// animated, so its frames carry no name and the window's cursor is
// compared); the open hand after.
TEST_F(PreviewHoverClick, TheBusyCursorWhileTheControlWorks) {
  ASSERT_TRUE(user_->MoveTo(Screen(host_->CellCentre(0))));
  ASSERT_TRUE(CursorIs("grab")) << CursorNow();
  GdkWindow* gw = gtk_widget_get_window(qel::gtk::NativeContent(host_->window));
  GdkCursor* watch = gdk_cursor_new_from_name(gdk_window_get_display(gw), "wait");  // named cursors are cached
  ASSERT_NE(watch, nullptr);
  std::vector<bool> during;
  host_->onNotify = [&](int32_t code, intptr_t) {
    if (code == PRTC_PAGES) during.push_back(gdk_window_get_cursor(gw) == watch);
  };
  host_->Cmd(11);
  host_->onNotify = nullptr;
  ASSERT_FALSE(during.empty());
  EXPECT_TRUE(during.front());
  EXPECT_NE(gdk_window_get_cursor(gw), watch);
  g_object_unref(watch);
  EXPECT_TRUE(CursorIs("grab")) << CursorNow();
}

// A drawing context on the window's own surface: it covers the window.
TEST_F(PreviewHoverClick, AWindowContextDrawsOnTheWindow) {
  WindowRef ref = host_->window->GetWindowRef();
  auto* cr = static_cast<cairo_t*>(GetDC(ref));
  ASSERT_NE(cr, nullptr);
  double x0, y0, x1, y1;
  cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
  EXPECT_LE(x0, 0);
  EXPECT_LE(y0, 0);
  EXPECT_GE(x1, 720);
  EXPECT_GE(y1, 640);
  cairo_set_source_rgb(cr, 1, 0, 0);
  cairo_rectangle(cr, 0, 0, 4, 4);
  cairo_fill(cr);
  EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(ReleaseDC(ref, cr), 1);
  EXPECT_EQ(ReleaseDC(ref, cr), 0);
}
