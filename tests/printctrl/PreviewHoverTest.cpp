// What the preview shows around and over the page, driven as the toolkit's
// backends drive it: the pointer resting over the paper (frames, copy
// badges, the cursor, the timer that notices it has gone), what the host
// hears of the pointer, scroll bars and rulers of a zoomed paper, the
// picture dimmed around a panned cell, perforation and cut lines, and the
// busy cursor while the control works.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "PictureFunctions.h"
#include "PreviewScrollBar.h"
#include "PreviewTestSupport.h"
#include "PrintImageList.h"
#include "PrintPage.h"
#include "qel/QelHeadless.h"
#include "qel/QelInput.h"
#include "qel/QelTimer.h"

namespace hl = qel::headless;
using pvtest::PreviewHost;

namespace {

constexpr uint32_t kRed = 0xd01c28, kGreen = 0x26a269, kBlue = 0x1c71d8, kYellow = 0xf5c211;

using pvtest::Shot;

bool Near(uint32_t a, uint32_t b, int tolerance = 12) {
  for (int s : {0, 8, 16}) {
    if (std::abs(int((a >> s) & 0xff) - int((b >> s) & 0xff)) > tolerance) return false;
  }
  return true;
}

uint32_t Washed(uint32_t rgb) {
  uint32_t out = 0;
  for (int s : {0, 8, 16}) out |= (((rgb >> s) & 0xff) + 765) / 4 << s;
  return out;
}

POINT Mid(const SRect32& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

struct PreviewHoverTest : ::testing::Test {
  void SetUp() override {
    hl::UseManualClock(true);
    host = std::make_unique<PreviewHost>();
    ASSERT_NE(host->element, nullptr);
    host->Fill({kRed, kGreen, kBlue, kYellow});
    ASSERT_NE(host->Page(), nullptr);
    pv = host->Preview();
  }
  void TearDown() override {
    host.reset();
    hl::UseManualClock(false);
  }
  void Set(long id, intptr_t v) { host->Cmd(2, id, reinterpret_cast<const void*>(v)); }
  // Between cell 0 and cell 1: paper, no cell.
  POINT Between() const {
    const SRect32 a = pv->CellRect(0), b = pv->CellRect(1);
    return POINT{(a.right + b.left) / 2, (a.top + a.bottom) / 2};
  }
  std::unique_ptr<PreviewHost> host;
  CPrintPreview* pv = nullptr;
};

}  // namespace

// The pointer resting over the paper outlines every cell and the selected
// one stronger; every 0.1 s the preview looks whether it is still there,
// and once it has left the frames, the copy badge and the hand go.
TEST_F(PreviewHoverTest, FramesWhileThePointerIsOverThePaperAndTheTimerTakesThemAway) {
  EXPECT_FALSE(pv->FramesShown());
  EXPECT_FALSE(pv->HoverTimerRunning());
  const SRect32 cell1 = pv->CellRect(1);
  const POINT edge{cell1.left, (cell1.top + cell1.bottom) / 2};
  uint32_t plain = 0;
  {
    Shot before(*host);
    plain = before.At(edge.x, edge.y);
  }
  host->Move(host->CellCentre(2));
  EXPECT_TRUE(pv->FramesShown());
  EXPECT_TRUE(pv->HoverTimerRunning());
  EXPECT_TRUE(hl::Read(host->window, "butn_212_badge").visible);
  EXPECT_EQ(pv->Cursor(), CPrintPreview::kOpenHand);
  {
    Shot hovered(*host);
    // The other cells' edges carry a thin frame of the accent colour now.
    uint32_t framed = 0;
    for (int sh : {0, 8, 16}) framed |= uint32_t(std::lround(((0x3584e4 >> sh) & 0xff) * 0.9 + ((plain >> sh) & 0xff) * 0.1)) << sh;
    EXPECT_TRUE(Near(hovered.At(edge.x, edge.y), framed, 6)) << std::hex << hovered.At(edge.x, edge.y);
  }
  // Still over the paper: the timer keeps everything.
  hl::Advance(350);
  EXPECT_TRUE(pv->FramesShown());
  // Onto the page strip below the control: within 0.1 s it is all gone.
  host->Move(POINT{300, 560});
  hl::Advance(100);
  EXPECT_FALSE(pv->FramesShown());
  EXPECT_FALSE(pv->HoverTimerRunning());
  EXPECT_FALSE(hl::Read(host->window, "butn_212_badge").visible);
  EXPECT_EQ(pv->Cursor(), CPrintPreview::kArrow);
  EXPECT_EQ(pv->View()->CursorId(), CPrintPreview::kArrow);
}

// The cursor says what a press would drag: the open hand over a picture
// that swaps or pans, the arrow where nothing moves, the closed hand while
// dragging and the alias arrow over a cell the picture can go to.
TEST_F(PreviewHoverTest, CursorsSayWhatAPressWouldDrag) {
  host->Move(host->CellCentre(0));
  EXPECT_EQ(pv->Cursor(), CPrintPreview::kOpenHand);
  EXPECT_EQ(pv->View()->CursorId(), CPrintPreview::kOpenHand);
  Set(11, 0);
  Set(12, 0);
  host->Move(host->CellCentre(1));
  EXPECT_EQ(pv->Cursor(), CPrintPreview::kArrow);
  Set(11, 1);
  Set(12, 1);
  host->Move(Between());
  EXPECT_EQ(pv->Cursor(), CPrintPreview::kArrow);  // the fitted paper does not scroll
  host->Move(host->CellCentre(0));
  EXPECT_EQ(pv->Cursor(), CPrintPreview::kOpenHand);
  // The auto-cropped picture is zoomed past its cell: the press pans it,
  // and over another picture the drop would swap the two.
  host->Down(host->CellCentre(0));
  host->Move(POINT{host->CellCentre(0).x + 5, host->CellCentre(0).y + 5});
  ASSERT_EQ(pv->Drag().kind(), CPreviewDrag::kPan);
  EXPECT_EQ(pv->Cursor(), CPrintPreview::kClosedHand);
  host->Move(host->CellCentre(3));
  EXPECT_EQ(pv->Cursor(), CPrintPreview::kAlias);
  host->Move(Between());
  EXPECT_EQ(pv->Cursor(), CPrintPreview::kClosedHand);
  host->Up(Between());
  EXPECT_EQ(pv->Cursor(), CPrintPreview::kArrow);
  // Without pans the same press swaps: the alias arrow over the target.
  Set(12, 0);
  host->Down(host->CellCentre(0));
  host->Move(host->CellCentre(3));
  ASSERT_EQ(pv->Drag().kind(), CPreviewDrag::kSwap);
  EXPECT_EQ(pv->Drag().target(), 3);
  EXPECT_EQ(pv->Cursor(), CPrintPreview::kAlias);
  host->Move(Between());
  EXPECT_EQ(pv->Cursor(), CPrintPreview::kClosedHand);
  host->Up(Between());
  Set(12, 1);
  // A zoomed paper scrolls under a drag anywhere: the open hand, and the
  // closed one while the paper is dragged.
  double z = 1.0;
  host->Cmd(3, 30, &z);
  host->Move(Between());
  EXPECT_EQ(pv->Cursor(), CPrintPreview::kOpenHand);
  host->Down(Between());
  EXPECT_EQ(pv->Drag().kind(), CPreviewDrag::kPaper);
  EXPECT_EQ(pv->Cursor(), CPrintPreview::kClosedHand);
  host->Up(Between());
}

// The host hears the pointer first: moves over a picture as the picture
// reports them, moves, presses and double presses on the bare paper as
// the paper does; a double press there is a double click on the paper
// (2128 with 1), a right press beside the cells of a template page asks
// for its menu (2116). A host that answers keeps the press.
TEST_F(PreviewHoverTest, ThePointerReachesTheHostFirst) {
  auto mouse = [&] { return host->Heard(PRTC_MOUSE); };
  host->Move(host->CellCentre(1));
  EXPECT_EQ(mouse(), std::vector<intptr_t>{CPrintPreview::kCellMove});
  host->heard.clear();
  host->Move(Between());
  EXPECT_EQ(mouse(), std::vector<intptr_t>{CPrintPreview::kPaperMove});
  host->heard.clear();
  host->Down(host->CellCentre(2));
  host->Up(host->CellCentre(2));
  EXPECT_EQ(mouse(), (std::vector<intptr_t>{CPrintPreview::kCellDown, CPrintPreview::kCellUp}));
  host->heard.clear();
  host->Down(Between());
  host->Up(Between());
  host->Double(Between());
  host->Up(Between());
  EXPECT_EQ(mouse(), (std::vector<intptr_t>{CPrintPreview::kPaperDown, CPrintPreview::kPaperDouble}));
  EXPECT_EQ(host->Heard(PRTC_DBLCLICK), std::vector<intptr_t>{1});
  host->heard.clear();
  host->Down(Between(), 3);
  host->Up(Between(), 3);
  EXPECT_EQ(mouse(), std::vector<intptr_t>{CPrintPreview::kPaperRightDown});
  EXPECT_EQ(host->Heard(PRTC_RBUTTON).size(), 1u);
  // Kept by the host: the press selects nothing.
  host->answers[PRTC_MOUSE] = 1;
  host->heard.clear();
  const long active = host->Page()->GetActiveCell();
  host->Down(host->CellCentre(3));
  host->Up(host->CellCentre(3));
  EXPECT_EQ(host->Page()->GetActiveCell(), active);
  host->Down(Between(), 3);
  EXPECT_TRUE(host->Heard(PRTC_RBUTTON).empty());
}

// A zoomed paper larger than the view gets scroll bars 17 pixels thick
// at the right and the bottom; dragging a thumb, pressing the trough and
// the wheel scroll the paper, and the bars follow a drag of the paper.
TEST_F(PreviewHoverTest, ScrollBarsWhenTheZoomedPaperExceedsTheView) {
  CPreviewScrollBar* h = pv->ScrollBar(true);
  CPreviewScrollBar* v = pv->ScrollBar(false);
  EXPECT_FALSE(h->Visible());
  EXPECT_FALSE(v->Visible());
  const SRect32 view = pv->View()->Bounds();
  // Only the height overflows: one bar, the other direction keeps its room.
  double z = 0.9;
  ASSERT_EQ(host->Cmd(2, 204, &z), 1);
  EXPECT_TRUE(v->Visible());
  EXPECT_FALSE(h->Visible());
  EXPECT_EQ(v->Bounds().right - v->Bounds().left, CPreviewScrollBar::kThickness);
  EXPECT_EQ(v->Bounds().right, view.right);
  EXPECT_EQ(pv->ContentRect().right, view.right - CPreviewScrollBar::kThickness);
  // Both overflow.
  z = 1.3;
  host->Cmd(2, 204, &z);
  ASSERT_TRUE(h->Visible());
  ASSERT_TRUE(v->Visible());
  EXPECT_EQ(h->Bounds().bottom - h->Bounds().top, CPreviewScrollBar::kThickness);
  EXPECT_EQ(h->Bounds().bottom, view.bottom);
  EXPECT_EQ(h->Bounds().right, v->Bounds().left);
  EXPECT_EQ(v->Bounds().bottom, h->Bounds().top);
  const SRect32 content = pv->ContentRect();
  EXPECT_EQ(content.bottom, view.bottom - CPreviewScrollBar::kThickness);
  // 780 x 1040 paper, 12 pixels of border round it.
  EXPECT_EQ(v->Scroll().max + 1, 1040 + 24);
  EXPECT_EQ(v->Scroll().page, content.bottom - content.top);
  EXPECT_EQ(h->Scroll().max + 1, 780 + 24);

  // The vertical thumb dragged down by 40 pixels.
  SRect32 t = v->Thumb();
  const int32_t track = v->Bounds().bottom - v->Bounds().top, thumb = t.bottom - t.top;
  const SRect32 paper = pv->PaperRect();
  host->Down(Mid(t));
  host->Move(POINT{Mid(t).x, Mid(t).y + 40});
  host->Up(POINT{Mid(t).x, Mid(t).y + 40});
  const int32_t room = 1064 - (content.bottom - content.top);
  EXPECT_NEAR(pv->ScrollY(), 40.0 * room / (track - thumb), 1.0);
  EXPECT_EQ(v->Scroll().pos, pv->ScrollY());
  EXPECT_EQ(pv->PaperRect().top, paper.top - pv->ScrollY());
  // The trough right of the thumb pages along.
  t = h->Thumb();
  const int32_t x0 = pv->ScrollX();
  host->Down(POINT{t.right + 5, Mid(t).y});
  host->Up(POINT{t.right + 5, Mid(t).y});
  EXPECT_EQ(pv->ScrollX(), std::min(x0 + (content.right - content.left), 804 - (content.right - content.left)));
  // The wheel over the paper, and a drag of the paper: the bars follow.
  qel::PointerInput wheel;
  wheel.kind = qel::PointerInput::kWheel;
  wheel.at = Mid(content);
  wheel.wheel = -1;
  const int32_t y0 = pv->ScrollY();
  qel::input::Pointer(host->window, wheel);
  EXPECT_EQ(pv->ScrollY(), std::max(y0 - 48, 0));
  EXPECT_EQ(v->Scroll().pos, pv->ScrollY());
  // Fitted again: no bars.
  host->Cmd(3, 28);
  EXPECT_FALSE(h->Visible());
  EXPECT_FALSE(v->Visible());
}

// Rulers (setting 4, on at first) along the top and the left, in inches
// or centimetres (setting 5), 0 at the paper's edge; without them the
// paper has the whole element.
TEST_F(PreviewHoverTest, RulersInTheUnitOfTheSettings) {
  const SRect32 view = pv->View()->Bounds();
  ASSERT_TRUE(pv->RulersShown());
  EXPECT_EQ(pv->ContentRect().left, view.left + CPrintPreview::kRuler);
  EXPECT_EQ(pv->ContentRect().top, view.top + CPrintPreview::kRuler);
  const SRect32 paper = pv->PaperRect();
  const double inch = (paper.right - paper.left) / 6.0;  // 600 pixels at 100 dpi
  const int tickTop = view.top + 1;
  auto tickAt = [&](double x) {
    Shot s(*host);
    const uint32_t a = s.At(int(std::floor(x)), tickTop);
    return Near(a, 0x9a9996, 20);
  };
  EXPECT_TRUE(tickAt(paper.left + 2 * inch));
  EXPECT_FALSE(tickAt(paper.left + 2 * inch + inch / 3));
  Set(5, 0);  // centimetres: numbered every 2 cm at this size
  EXPECT_TRUE(tickAt(paper.left + 2 * inch / 2.54 * 2));
  EXPECT_FALSE(tickAt(paper.left + 2 * inch));
  Set(4, 0);
  EXPECT_FALSE(pv->RulersShown());
  EXPECT_EQ(pv->ContentRect().left, view.left);
  EXPECT_EQ(pv->ContentRect().top, view.top);
}

// A zoomed picture panned inside its cell shows the rest of it dimmed
// round the cell while the button is held (setting 15); without the
// setting, and once released, the paper round the cell is white again.
TEST_F(PreviewHoverTest, APannedPictureShowsDimmedAroundItsCell) {
  CPrintPage* page = host->Page();
  ASSERT_TRUE(page->DoZoomCellPic(0, 1));
  ASSERT_TRUE(page->DoZoomCellPic(0, 1));
  host->Cmd(22);
  const SRect32 cell = pv->CellRect(0);
  const POINT gap{cell.right + 2, (cell.top + cell.bottom) / 2};  // the paper between cells 0 and 1
  ASSERT_LT(pv->CellAt(gap), 0);
  const POINT from = host->CellCentre(0);
  host->Down(from);
  host->Move(POINT{from.x + 6, from.y + 4});
  ASSERT_EQ(pv->Drag().kind(), CPreviewDrag::kPan);
  EXPECT_EQ(pv->Cursor(), CPrintPreview::kClosedHand);
  {
    Shot s(*host);
    EXPECT_TRUE(Near(s.At(gap.x, gap.y), Washed(kRed), 8)) << std::hex << s.At(gap.x, gap.y);
    EXPECT_TRUE(Near(s.At(from.x, from.y), kRed, 8));  // the cell itself as it prints
  }
  host->Up(POINT{from.x + 6, from.y + 4});
  {
    Shot s(*host);
    EXPECT_TRUE(Near(s.At(gap.x, gap.y), 0xffffff, 4));
  }
  Set(15, 0);
  host->Down(from);
  host->Move(POINT{from.x - 6, from.y - 4});
  ASSERT_EQ(pv->Drag().kind(), CPreviewDrag::kPan);
  {
    Shot s(*host);
    EXPECT_TRUE(Near(s.At(gap.x, gap.y), 0xffffff, 4));
  }
  host->Up(POINT{from.x - 6, from.y - 4});
}

// Perforated paper shows dotted lines along the cells' edges over the whole
// paper; roll paper its two cuts 9 pixels inside its ends.
TEST(PreviewLines, PerforationAndRollPaperCuts) {
  for (bool roll : {false, true}) {
    SCOPED_TRACE(roll ? "roll" : "perforated");
    PreviewHost host;
    host.manager->perforated = !roll;
    host.manager->roll = roll;
    host.Fill({kRed, kGreen, kBlue, kYellow});
    CPrintPreview* pv = host.Preview();
    ASSERT_EQ(host.Project()->GetPerforated(), roll ? 0 : 1);
    ASSERT_EQ(host.Project()->GetRollPaper(), roll ? 1 : 0);
    const SRect32 paper = pv->PaperRect(), cell = pv->CellRect(1);
    Shot s(host);
    auto dotsAlongX = [&](int y, int x0, int x1) {
      int dark = 0;
      for (int x = x0; x < x1; ++x) dark += Near(s.At(x, y), 0x77767b, 30);
      return dark;
    };
    auto dotsAlongY = [&](int x, int y0, int y1) {
      int dark = 0;
      for (int y = y0; y < y1; ++y) dark += Near(s.At(x, y), 0x77767b, 30);
      return dark;
    };
    if (!roll) {
      // Above the cells, in the paper's margin, the line of a cell's edge.
      EXPECT_GE(dotsAlongY(cell.right, paper.top, cell.top) + dotsAlongY(cell.right - 1, paper.top, cell.top), 2);
      EXPECT_LT(dotsAlongX(paper.top + 9, paper.left + 1, paper.right - 1), 10);  // only where lines cross
    } else {
      const int n = dotsAlongX(paper.top + 9, paper.left + 1, paper.right - 1);
      EXPECT_GT(n, (paper.right - paper.left) / 5);
      EXPECT_LT(n, (paper.right - paper.left) * 3 / 4);  // dotted, not a solid line
      EXPECT_GT(dotsAlongX(paper.bottom - 10, paper.left + 1, paper.right - 1), (paper.right - paper.left) / 5);
    }
  }
}

// While the control works (a template applied, rotations turned off and on,
// a project file named) the window shows the busy cursor, and the cursor
// it had when the work ends, even when the work ends early.
TEST_F(PreviewHoverTest, TheBusyCursorWhileTheControlWorks) {
  qel::Element* root = host->window->Root();
  root->SetCursorId(0);
  Set(27, 1);  // rotations may be turned off
  std::vector<int32_t> during;
  host->onNotify = [&](int32_t code, intptr_t) {
    if (code == PRTC_PAGES) during.push_back(root->CursorId());
  };
  struct Step {
    const char* what;
    std::function<void()> work;
  } steps[] = {
      {"the template again: its pages rebuilt", [&] { host->Cmd(11); }},
      {"automatic rotation turned off", [&] { Set(21, 0); }},
      {"automatic rotation turned on: the pictures turn", [&] { Set(21, 1); }},
      // Never read: the busy cursor for the call, nothing more.
      {"a project file named",
       [&] { host->Cmd(10, reinterpret_cast<intptr_t>(u"/nonexistent/project"), nullptr); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    qel::headless::ClearCursorsShown();
    step.work();
    EXPECT_EQ(qel::headless::CursorsShown(host->window), (std::vector<int32_t>{7, 0}));
    EXPECT_EQ(root->CursorId(), 0);
  }
  // Shown in the middle of the work, not only asked for around it.
  ASSERT_FALSE(during.empty());
  EXPECT_EQ(during.front(), 7);
  host->onNotify = nullptr;
}

namespace {

// Pixels near `rgb` inside `r` of a shot.
int Count(const Shot& s, const SRect32& r, uint32_t rgb, int tolerance) {
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y) {
    for (int x = r.left; x < r.right; ++x) n += Near(s.At(x, y), rgb, tolerance);
  }
  return n;
}

int Count(const img::Bitmap& b, const SRect32& r, uint32_t rgb, int tolerance) {
  int n = 0;
  for (int y = std::max(r.top, 0); y < std::min(r.bottom, b.height()); ++y) {
    for (int x = std::max(r.left, 0); x < std::min(r.right, b.width()); ++x) n += Near(pvtest::At(b, x, y), rgb, tolerance);
  }
  return n;
}

}  // namespace

// A text cell (made as a finished text edit makes it) is drawn where it
// lies, in its colour, over the pictures, in the preview and in the page
// picture that still images and thumbnails are made of; it is as large as
// its text, is hit there, and shows its frame while the pointer rests on it.
TEST_F(PreviewHoverTest, TextCellsAreDrawnInThePreviewAndPagePictures) {
  CMyTextInfo t;
  t.text = u"Summer 2024";
  t.font.size = 36;
  t.font.attr[2] = kTextBold;
  t.font.attr[6] = 0xFF00FF;  // magenta, as 0x00BBGGRR
  Set(13, 0);  // no copy badge over the pictures
  Set(23, 0);
  ASSERT_EQ(host->Project()->_AddText(t), 1);
  CPrintPage* page = host->Page();
  ASSERT_EQ(page->GetCellCount(), 5);
  ASSERT_TRUE(page->IsTextCell(4));
  EXPECT_EQ(page->GetActiveCell(), 4);
  const SRect32 r = pv->CellRect(4);
  // 36 points at 100 dpi, about 0.58 of it on the screen: some 30 pixels high.
  EXPECT_GT(r.bottom - r.top, 20);
  EXPECT_LT(r.bottom - r.top, 60);
  EXPECT_GT(r.right - r.left, 3 * (r.bottom - r.top));
  EXPECT_EQ(pv->CellAt(Mid(r)), 4);
  {
    Shot s(*host);
    EXPECT_GT(Count(s, r, 0xff00ff, 60), 40);
  }
  host->Move(Mid(r));
  EXPECT_TRUE(pv->FramesShown());
  EXPECT_EQ(pv->Cursor(), CPrintPreview::kOpenHand);
  {
    Shot s(*host);
    EXPECT_TRUE(Near(s.At(r.left + 1, (r.top + r.bottom) / 2), 0x3584e4, 10));  // the selected text's frame
  }
  // The page picture (still images, thumbnails) has it too, in its place.
  PubImage::QelPicture* pic = page->GetPagePic(SIZE{600, 800}, true, true, nullptr, nullptr);
  const img::Bitmap b = pctest::Pixels(pic);
  pic->Release();
  const SRect32 at = page->GetCell(4)->cellRect;
  EXPECT_GT(Count(b, at, 0xff00ff, 60), 60);
  EXPECT_EQ(Count(b, SRect32{at.left, at.bottom + 2, at.right, at.bottom + 40}, 0xff00ff, 60), 0);
}

// On an index page (the manager prints them) with setting 18 each photo
// shows its shooting time in orange at its bottom-right corner, in the
// preview only: the page picture that prints has none.
TEST_F(PreviewHoverTest, DateTokensOfIndexPages) {
  Set(13, 0);
  Set(23, 0);
  CPrintPage* page = host->Page();
  const long res = page->GetCell(1)->resIndex;  // the green photo
  const WCHAR* when = u"2024-05-17 10:42";
  const intptr_t shot[2] = {res, reinterpret_cast<intptr_t>(when)};
  ASSERT_EQ(host->Cmd(2, 237, shot), 1);
  const int32_t on = 1;
  auto orange = [&](long cell) {
    const SRect32 v = pv->PictureRect(cell);
    Shot s(*host);
    return Count(s, SRect32{(v.left + v.right) / 2, (v.top + v.bottom) / 2, v.right, v.bottom}, 0xffa200, 50);
  };
  double z = 1.0;  // the paper at its own size: the token as large as it prints
  host->Cmd(2, 204, &z);
  host->Cmd(2, 18, &on);  // not an index page yet: nothing
  EXPECT_EQ(orange(1), 0);
  host->manager->indexPrint = 1;
  host->Cmd(22);
  EXPECT_GT(orange(1), 20);
  EXPECT_EQ(orange(0), 0);  // no shooting time, no token
  {
    // Near the corner: within a fifth of the picture.
    const SRect32 v = pv->PictureRect(1);
    Shot s(*host);
    EXPECT_EQ(Count(s, SRect32{v.left, v.top, (v.left + v.right) / 2, v.bottom}, 0xffa200, 50), 0);
  }
  PubImage::QelPicture* pic = page->GetPagePic(SIZE{600, 800}, true, true, nullptr, nullptr);
  const img::Bitmap b = pctest::Pixels(pic);
  pic->Release();
  EXPECT_EQ(Count(b, page->GetCell(1)->cellRect, 0xffa200, 50), 0);
  const int32_t off = 0;
  host->Cmd(2, 18, &off);
  EXPECT_EQ(orange(1), 0);
}

// A picture too narrow for the copy strip at its left corner near the
// paper's right edge gets its badge and strip at its right corner, opening
// to the left; the left ones stay hidden.
TEST(PreviewCopySides, ThePaperEdgeTakesTheButtonsToTheRight) {
  PreviewHost host;
  host.manager->cells = {{10, 10, 440, 390}, {450, 10, 590, 390}, {10, 400, 590, 790}};
  host.Fill({kRed, kGreen, kBlue});
  CPrintPreview* pv = host.Preview();
  host.Move(host.CellCentre(1));
  ASSERT_EQ(pv->CopyCell(), 1);
  EXPECT_FALSE(pv->CopyOnLeft());
  EXPECT_FALSE(hl::Read(host.window, "butn_212_badge").visible);
  ASSERT_TRUE(hl::Read(host.window, "butn_21211_badge").visible);
  const SRect32 pic = pv->PictureRect(1), badge = pv->CopyBadge(false)->Bounds();
  EXPECT_LE(badge.right, pic.right);
  EXPECT_GE(badge.right, pic.right - 10);
  host.Move(Mid(badge));
  ASSERT_TRUE(hl::Read(host.window, "cata_right").visible);
  EXPECT_FALSE(hl::Read(host.window, "cata_left").visible);
  EXPECT_EQ(pv->CopyPanel(false)->Bounds().right, badge.right + 4);  // the number stays under the pointer
  ASSERT_TRUE(hl::Click(host.window, "butn_23"));
  EXPECT_EQ(host.Project()->GetImageList()->GetCopies(host.Page()->GetCell(1)->resIndex), 2);
  // The wide picture beside it has them on the left again.
  host.Move(host.CellCentre(0));
  EXPECT_TRUE(pv->CopyOnLeft());
  EXPECT_TRUE(hl::Read(host.window, "butn_212_badge").visible);
  EXPECT_FALSE(hl::Read(host.window, "butn_21211_badge").visible);
  EXPECT_FALSE(hl::Read(host.window, "cata_right").visible);
}
