// The preview from the keyboard and the wheel, driven as the toolkit's
// backends drive it: a press gives it the keys and it rings the chosen cell;
// the arrows choose the nearest cell that way; Shift+F10 and the menu key
// ask the host for the chosen cell's menu where the cell is; a zoom step
// with a point keeps the spot of the paper under it.
#include <gtest/gtest.h>

#include <cmath>

#include "PreviewTestSupport.h"
#include "PrintPage.h"
#include "qel/QelCore.h"
#include "qel/QelHeadless.h"
#include "qel/QelInput.h"
#include "qel/QelMessage.h"

using pvtest::PreviewHost;

namespace {

constexpr uint32_t kLeft = 28, kRight = 29, kUp = 30, kDown = 31;
constexpr uint32_t kAccent = 0x3584e4;

struct PreviewKeysTest : ::testing::Test {
  void SetUp() override {
    host = std::make_unique<PreviewHost>();
    ASSERT_NE(host->element, nullptr);
    host->Fill({0xd01c28, 0x26a269, 0x1c71d8, 0xf5c211});
    pv = host->Preview();
    ASSERT_NE(pv, nullptr);
  }
  void Press(uint32_t key, uint32_t modifiers = 0) {
    qel::input::SetModifiers(modifiers);
    qel::input::Key(host->window, key, true, 0);
    qel::input::Key(host->window, key, false, 0);
    qel::input::SetModifiers(0);
  }
  void Click(POINT p) {
    host->Down(p);
    host->Up(p);
  }
  // Whether the ring stands in the cell: the accent along most of the
  // line a few pixels inside its top edge.
  bool Ringed(long cell) {
    const SRect32 r = pv->CellRect(cell);
    pvtest::Shot shot(*host);
    if (!shot.s) return false;
    int accent = 0;
    for (int x = r.left + 8; x < r.right - 8; ++x) {
      const uint32_t c = shot.At(x, r.top + 4);
      bool near = true;
      for (int s : {0, 8, 16}) near = near && std::abs(int((c >> s) & 0xff) - int((kAccent >> s) & 0xff)) < 40;
      accent += near ? 1 : 0;
    }
    return accent * 2 > r.right - r.left - 16;
  }
  std::unique_ptr<PreviewHost> host;
  CPrintPreview* pv = nullptr;
};

TEST_F(PreviewKeysTest, APressGivesTheKeysAndTheArrowsChooseTheNearestCellThatWay) {
  EXPECT_FALSE(pv->HasKeys());
  EXPECT_FALSE(Ringed(0));
  Click(host->CellCentre(0));
  ASSERT_TRUE(pv->HasKeys());
  EXPECT_TRUE(Ringed(0));
  // The 2 x 2 page: 0 1 over 2 3.
  struct Move {
    uint32_t key;
    long to;
  } moves[] = {{kRight, 1}, {kDown, 3}, {kLeft, 2}, {kUp, 0}, {kLeft, 0}, {kUp, 0}, {kDown, 2}, {kRight, 3}};
  for (const Move& m : moves) {
    host->heard.clear();
    Press(m.key);
    EXPECT_EQ(host->Page()->GetActiveCell(), m.to) << m.key;
    EXPECT_EQ(pv->GetActive(), m.to) << m.key;
  }
  EXPECT_TRUE(Ringed(3));
  EXPECT_FALSE(Ringed(0));
  // The keys gone elsewhere: no ring, and the arrows are not the preview's.
  Qel0SetGValue(2, 0);
  EXPECT_FALSE(Ringed(3));
  Press(kUp);
  EXPECT_EQ(host->Page()->GetActiveCell(), 3);
}

TEST_F(PreviewKeysTest, ShiftF10AndTheMenuKeyAskForTheChosenCellsMenuWhereTheCellIs) {
  Click(host->CellCentre(2));
  SRect32 window{0, 0, 0, 0};
  host->window->GetWindowRect(&window);
  const SRect32 cell = pv->CellRect(2);
  for (const auto& [key, modifiers] : {std::pair{QEL_KEY_F10, qel::PointerInput::kShift}, std::pair{QEL_KEY_MENU, 0u}}) {
    host->heard.clear();
    POINT at{-1, -1};
    uint32_t states = 0;
    host->onNotify = [&](int32_t code, intptr_t data) {
      if (code != PRTC_CELLMENU) return;
      at = reinterpret_cast<const tagCELLMENUINFO*>(data)->at;
      states = reinterpret_cast<const tagCELLMENUINFO*>(data)->states;
    };
    Press(key, modifiers);
    EXPECT_EQ(host->Heard(PRTC_CELLMENU).size(), 1u) << key;
    EXPECT_GE(at.x, window.left + cell.left);
    EXPECT_LT(at.x, window.left + cell.right);
    EXPECT_GE(at.y, window.top + cell.top);
    EXPECT_LT(at.y, window.top + cell.bottom);
    EXPECT_EQ(states, host->Project()->_GetActionBtnState());
  }
  // F10 alone is not the menu.
  host->heard.clear();
  Press(QEL_KEY_F10);
  EXPECT_TRUE(host->Heard(PRTC_CELLMENU).empty());
}

// Zoom steps at a point of the paper: that spot stays under the point
// wherever the paper scrolls; without a point the paper keeps its corner.
TEST_F(PreviewKeysTest, AZoomStepKeepsTheSpotUnderItsPoint) {
  const SRect32 cell = pv->CellRect(3);
  const POINT anchors[] = {host->CellCentre(3), POINT{cell.left + 10, cell.top + 10}, host->CellCentre(0)};
  for (const POINT& anchor : anchors) {
    SCOPED_TRACE(std::to_string(anchor.x) + "," + std::to_string(anchor.y));
    ASSERT_EQ(host->Cmd(3, 28), pv->IsFit() ? 0 : 1);
    for (long step : {26, 26, 26, 27, 26}) {
      const SRect32 spot = pv->WindowToPage(SRect32{anchor.x, anchor.y, anchor.x + 1, anchor.y + 1});
      const SRect32 c = pv->ContentRect();
      // A step from a point beside the paper has nothing to keep.
      const bool onPaper = spot.left >= 0 && spot.left < 600 && spot.top >= 0 && spot.top < 800;
      if (host->Cmd(3, step, &anchor) == 0 || !onPaper) continue;
      const SRect32 paper = pv->PaperRect();
      const SRect32 now = pv->WindowToPage(SRect32{anchor.x, anchor.y, anchor.x + 1, anchor.y + 1});
      // Along an axis the paper overflows it is scrolled to hold the spot
      // (to within a pixel of the screen); where it fits it is centred.
      const double pixel = 1.0 / pv->GetZoom() + 1;
      if (paper.right - paper.left + 24 > c.right - c.left) {
        EXPECT_NEAR(now.left, spot.left, pixel) << step;
      }
      if (paper.bottom - paper.top + 24 > c.bottom - c.top) {
        EXPECT_NEAR(now.top, spot.top, pixel) << step;
      }
    }
  }
  // Without a point: the paper's top left corner stays where it shows.
  ASSERT_EQ(host->Cmd(3, 28), 1);
  ASSERT_EQ(host->Cmd(3, 26), 1);
  EXPECT_EQ(pv->ScrollY(), 0);
}

}  // namespace
