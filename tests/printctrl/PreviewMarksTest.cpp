// Marks over the preview's page that must read on any photo and stay where
// they belong: the mark of a picture of too low a resolution (and what its
// tool tip says), crop marks (label sheets have them, perforated paper not;
// never beyond the paper), and frames that leave a text over a photo alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "PreviewTestSupport.h"
#include "PrintPage.h"
#include "TestEnvironment.h"
#include "qel/QelHeadless.h"

namespace hl = qel::headless;
using pvtest::PreviewHost;
using pvtest::Shot;

namespace {

constexpr uint32_t kRed = 0xd01c28, kGreen = 0x26a269, kBlue = 0x1c71d8, kPureYellow = 0xffff00;

bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int s : {0, 8, 16}) {
    if (std::abs(int((a >> s) & 0xff) - int((b >> s) & 0xff)) > tolerance) return false;
  }
  return true;
}

int Luma(uint32_t rgb) { return (int(rgb >> 16 & 0xff) * 3 + int(rgb >> 8 & 0xff) * 6 + int(rgb & 0xff)) / 10; }

bool In(const SRect32& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

void Set(PreviewHost& host, long id, intptr_t v) { host.Cmd(2, id, reinterpret_cast<const void*>(v)); }

// The window as the user sees it, kept with the build's screenshots.
void KeepScreenshot(PreviewHost& host, const char* name) {
  const std::filesystem::path dir = testenv::BuildDir() / "screenshots";
  std::filesystem::create_directories(dir);
  EXPECT_TRUE(hl::RenderPng(host.window, (dir / name).string())) << name;
}

}  // namespace

// A photo printed larger than its pixels allow carries a mark that reads on
// a yellow photo (dark and white rings round the amber disc) and whose tool
// tip says what it means; beside the mark there is no tip.
TEST(PreviewMarks, TheLowResolutionMarkReadsOnAnyPhotoAndSaysWhatItMeans) {
  hl::UseManualClock(true);
  {
    PreviewHost host;
    // 80 x 60 pixels over a cell of 2.8 x 3.8 inches: far below 200 per inch.
    host.Fill({kPureYellow, kPureYellow, kPureYellow, kPureYellow}, 80, 60);
    Set(host, 13, 0);  // no copy badges in the way
    CPrintPreview* pv = host.Preview();
    const std::optional<POINT> mark = pv->AttentionAt(0);
    ASSERT_TRUE(mark.has_value());
    {
      Shot s(host);
      // Every way out of the disc, between its amber and the yellow photo,
      // crosses a dark ring.
      int dark = 0, n = 0;
      for (int a = 0; a < 360; a += 10) {
        int least = 255;
        for (double r = CPrintPreview::kAttentionRadius - 4; r <= CPrintPreview::kAttentionRadius; r += 0.5) {
          const int x = int(std::lround(mark->x + r * std::cos(a * M_PI / 180)));
          const int y = int(std::lround(mark->y + r * std::sin(a * M_PI / 180)));
          least = std::min(least, Luma(s.At(x, y)));
        }
        dark += least < 90, ++n;
      }
      EXPECT_EQ(dark, n);
      EXPECT_TRUE(Near(s.At(mark->x, mark->y - int(CPrintPreview::kAttentionRadius) - 3), kPureYellow, 30));
    }
    // Its tool tip, only on the mark.
    const SRect32 cell = pv->CellRect(0);
    host.Move(POINT{(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2});
    qel::Element* view = host.window->Root()->FindByName("cata_printpreview1", true);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->Tips().empty());
    host.Move(*mark);
    EXPECT_NE(qel::ToU8(view->Tips()).find("may print blurred"), std::string::npos) << qel::ToU8(view->Tips());
    KeepScreenshot(host, "print-preview-low-resolution-mark.png");
    host.Move(POINT{mark->x - 2 * int(CPrintPreview::kAttentionRadius), mark->y});
    EXPECT_TRUE(view->Tips().empty());
  }
  hl::UseManualClock(false);
}

// Crop marks: a label sheet whose cells stand apart gets them when asked
// (setting 2); perforated paper does not. They run half an inch off the
// cells for an inch, and are cut at the paper's edge: nothing of them
// outside the paper.
TEST(PreviewMarks, CropMarksForLabelSheetsStayOnThePaper) {
  const struct {
    const char16_t* type;
    int marks;
  } cases[] = {{u"Perforated", 0}, {u"Label Sheets", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(qel::ToU8(c.type));
    PreviewHost host;
    host.manager->cells = {{100, 100, 280, 380}, {320, 100, 500, 380}, {100, 420, 280, 700}, {320, 420, 500, 700}};
    host.manager->perforated = true;
    host.manager->perforatedType = c.type;
    host.Fill({kRed, kGreen, kBlue, kRed});
    Set(host, 13, 0);
    Set(host, 23, 0);
    CPrintProject* project = host.Project();
    EXPECT_EQ(project->GetPerforated(), c.marks ? 0 : 1);
    Set(host, 2, 1);
    EXPECT_EQ(project->GetCropMark(), c.marks);
    if (!c.marks) continue;
    // What the marks add, against the page without them.
    Set(host, 2, 0);
    Shot without(host);
    Set(host, 2, 1);
    Shot with(host);
    const SRect32 paper = host.Preview()->PaperRect();
    int inside = 0, outside = 0;
    for (int y = 0; y < 500; ++y) {
      for (int x = 0; x < 720; ++x) {
        if (with.At(x, y) == without.At(x, y)) continue;
        (In(paper, x, y) ? inside : outside) += 1;
      }
    }
    EXPECT_GT(inside, 100);
    EXPECT_EQ(outside, 0);
    KeepScreenshot(host, "print-preview-crop-marks.png");
  }
}

// A text lying across the edge between two photos: the frames the photos
// show under the pointer stop at the text, which stays as it was.
TEST(PreviewMarks, FramesLeaveTextsAlone) {
  hl::UseManualClock(true);
  {
    PreviewHost host;
    host.Fill({kRed, kGreen, kBlue, kRed});
    Set(host, 13, 0);
    Set(host, 23, 0);
    CPrintProject* project = host.Project();
    CMyTextInfo t;
    t.text = u"At the lake";
    t.font.size = 30;
    t.font.attr[6] = 0xFFFFFF;
    ASSERT_EQ(project->_AddText(t), 1);
    CPrintPage* page = host.Page();
    const long text = page->GetCellCount() - 1;
    ASSERT_TRUE(page->IsTextCell(text));
    // Across the edge between the first two photos.
    SRect32& at = page->GetCell(unsigned(text))->cellRect;
    const int32_t w = at.right - at.left, h = at.bottom - at.top;
    ASSERT_LT(w, 500);
    at = SRect32{295 - w / 2, 150, 295 - w / 2 + w, 150 + h};
    page->SetActiveCell(0);
    project->_PageThumbChanged(0);
    host.Cmd(22);
    CPrintPreview* pv = host.Preview();
    ASSERT_FALSE(pv->FramesShown());
    Shot without(host);
    const SRect32 a = pv->CellRect(2);
    host.Move(POINT{(a.left + a.right) / 2, (a.top + a.bottom) / 2});
    ASSERT_TRUE(pv->FramesShown());
    Shot with(host);
    // Inside the text's own outline.
    const SRect32 c = pv->CellRect(text);
    ASSERT_GT(c.right - c.left, 20);
    const SRect32 r{c.left + 2, c.top + 2, c.right - 2, c.bottom - 2};
    int inText = 0, onFrames = 0;
    for (int y = 0; y < 500; ++y) {
      for (int x = 0; x < 720; ++x) {
        if (with.At(x, y) == without.At(x, y)) continue;
        if (In(r, x, y)) ++inText;
        else ++onFrames;
      }
    }
    EXPECT_EQ(inText, 0);
    EXPECT_GT(onFrames, 200);
    KeepScreenshot(host, "print-preview-frames-beside-text.png");
  }
  hl::UseManualClock(false);
}

// The copy badge and its strip share the picture's bottom corners with the
// mark of too low a resolution: wherever they go (the left corner of a wide
// picture, the right one near the paper's edge, a picture too narrow for
// both side by side) they stand clear of the mark, closed and open.
TEST(PreviewMarks, TheCopyBadgeStandsClearOfTheMark) {
  struct Case {
    const char* name;
    std::vector<SRect32> cells;
    long cell;
  };
  const Case cases[] = {
      {"wide", {{10, 10, 290, 390}, {300, 10, 580, 390}, {10, 400, 290, 780}, {300, 400, 580, 780}}, 0},
      {"at the paper's edge", {{10, 10, 440, 390}, {450, 10, 590, 390}, {10, 400, 590, 790}}, 1},
      {"small", {{10, 10, 190, 190}, {300, 10, 580, 390}, {10, 400, 290, 780}, {300, 400, 580, 780}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PreviewHost host;
    host.manager->cells = c.cells;
    host.Fill({kRed, kGreen, kBlue, kRed}, 80, 60);
    CPrintPreview* pv = host.Preview();
    const std::optional<POINT> mark = pv->AttentionAt(c.cell);
    ASSERT_TRUE(mark.has_value());
    const int32_t r = int32_t(CPrintPreview::kAttentionRadius);
    const SRect32 disc{mark->x - r, mark->y - r, mark->x + r + 1, mark->y + r + 1};
    auto clear = [&](const SRect32& b) {
      return b.right <= disc.left || disc.right <= b.left || b.bottom <= disc.top || disc.bottom <= b.top;
    };
    // On the picture, near its top, away from both corners.
    const SRect32 picture = pv->PictureRect(c.cell);
    host.Move(POINT{(picture.left + picture.right) / 2, picture.top + 6});
    ASSERT_EQ(pv->CopyCell(), c.cell);
    const bool left = pv->CopyOnLeft();
    qel::Element* badge = pv->CopyBadge(left);
    ASSERT_TRUE(badge && badge->EffectivelyVisible());
    EXPECT_TRUE(clear(badge->Bounds())) << "the badge covers the mark";
    if (std::string(c.name) == "at the paper's edge") KeepScreenshot(host, "print-preview-copy-badge-and-mark.png");
    const SRect32 b = badge->Bounds();
    host.Move(POINT{(b.left + b.right) / 2, (b.top + b.bottom) / 2});
    qel::Element* strip = pv->CopyPanel(left);
    ASSERT_TRUE(strip && strip->EffectivelyVisible());
    EXPECT_TRUE(clear(strip->Bounds())) << "the open strip covers the mark";
    // The mark still says what it means.
    host.Move(*mark);
    qel::Element* view = host.window->Root()->FindByName("cata_printpreview1", true);
    EXPECT_NE(qel::ToU8(view->Tips()).find("may print blurred"), std::string::npos);
  }
}
