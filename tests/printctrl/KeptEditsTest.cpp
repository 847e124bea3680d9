// What the user did to the photos' cells (swaps, turns, flips, zoom and pan,
// photos left out, a copy added) survives the pages being laid out again:
// more and fewer copies, the same layout again (another printer with the
// same paper), another layout of the same cells (another paper) and a
// layout whose cells lie the other way, where each photo keeps its own turn
// on top of the one the layout gives it and its pan on the same spot of the
// photo. Fewer copies say first which edited copies they would take away.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "ControlHost.h"
#include "PrintPage.h"
#include "TestPictures.h"
#include "img/Operations.h"
#include "qel/QelElement.h"

namespace {

enum : long { kZoomIn = 1, kTurnRight = 5, kFlipAcross = 6, kMoreCopies = 15, kSelect = 20, kLeaveOut = 32 };

// A cell as the user sees it, its photo's pixels as they print.
struct Seen {
  std::u16string file;  // empty: an empty cell
  long angle = 0;
  int flip = 0;
  bool excluded = false, autoCrop = false;
  double zoom = 1.0;
  SRect32 picRect{0, 0, 0, 0};
  img::Bitmap printed;
};

std::string Describe(const Seen& s) {
  return qel::ToU8(std::u16string_view(s.file)) + " angle " + std::to_string(s.angle) + " flip " +
         std::to_string(s.flip) + (s.excluded ? " left out" : "") + (s.autoCrop ? " filled" : "") + " zoom " +
         std::to_string(s.zoom) + " shows " + std::to_string(s.picRect.left) + "," + std::to_string(s.picRect.top) +
         "," + std::to_string(s.picRect.right) + "," + std::to_string(s.picRect.bottom);
}

struct KeptEditsTest : pctest::ElementHost {
  // Five photos on the four-cell template (two pages), edited by actions.
  void SetUp() override {
    ElementHost::SetUp();
    Attach();
    for (int i = 0; i < 5; ++i) {
      img::Bitmap b = imgtest::Scene(60, 40, uint32_t(i + 1));
      if (i == 2) Mark(b);
      photos.push_back(Photo("p" + std::to_string(i) + ".png", b));
      ASSERT_EQ(AddPhoto(photos.back()), 1);
    }
    ASSERT_EQ(Cmd(6), 2);
  }
  // Each quarter of the photo a colour of its own (B, G, R bytes).
  static constexpr uint32_t kQuarters[4] = {0x0000ff, 0x00ff00, 0xff0000, 0xffffff};
  static void Mark(img::Bitmap& b) {
    for (int32_t y = 0; y < b.height(); ++y)
      for (int32_t x = 0; x < b.width(); ++x) {
        const uint32_t c = kQuarters[(y * 2 / b.height()) * 2 + x * 2 / b.width()];
        uint8_t* px = b.mutable_row(y) + 3 * x;
        px[0] = uint8_t(c >> 16), px[1] = uint8_t(c >> 8), px[2] = uint8_t(c);
      }
  }
  // The quarter's colour seen at the middle of a cell of a page, 0 for another colour.
  uint32_t MiddleOf(long page, SRect32 cell) {
    const SIZE paper{600, 800};
    auto* pic = reinterpret_cast<PubImage::QelPicture*>(Cmd(8, page, &paper));
    const img::Bitmap b = pctest::Pixels(pic);
    if (pic) pic->Release();  // the page's picture is the caller's
    if (b.empty()) return 0;
    const uint8_t* px = b.row((cell.top + cell.bottom) / 2) + 3 * ((cell.left + cell.right) / 2);
    for (uint32_t q : kQuarters) {
      if (std::abs(px[0] - int(q >> 16)) < 40 && std::abs(px[1] - int((q >> 8) & 0xff)) < 40 &&
          std::abs(px[2] - int(q & 0xff)) < 40)
        return q;
    }
    return 0;
  }
  // The page shown and its cell chosen, as a click on it does.
  void Select(long page, long cell) {
    Cmd(7, page + 1);
    ASSERT_EQ(Action(kSelect, (page << 16) | cell), 1);
  }
  CPrintPage* Page(long i) { return project->GetPage(i); }
  void Edit() {
    // Page 1: p1 and p0 swapped, p0 turned and flipped, p2 zoomed and
    // panned to a corner, p3 left out; page 2: p4 turned, zoomed,
    // and a copy of it added from its copy button.
    ASSERT_EQ(Page(0)->DoSwapCell(0, 1), 1);
    Select(0, 1);
    ASSERT_EQ(Action(kTurnRight), 1);
    ASSERT_EQ(Action(kFlipAcross), 1);
    Select(0, 2);
    ASSERT_EQ(Action(kZoomIn), 1);
    ASSERT_EQ(Action(kZoomIn), 1);
    CPrintCell* c = Page(0)->GetCell(2);
    const int32_t w = c->picRect.right - c->picRect.left, h = c->picRect.bottom - c->picRect.top;
    ASSERT_EQ(Page(0)->DoPanCellPic(2, SRect32{0, 0, w, h}), 1);
    Select(0, 3);
    ASSERT_EQ(Action(kLeaveOut, -1), 1);
    Select(1, 0);
    ASSERT_EQ(Action(kTurnRight), 1);
    ASSERT_EQ(Action(kZoomIn), 1);
    Action(kMoreCopies, 0);
    ASSERT_EQ(Page(1)->GetCellResourceIndex(1), Page(1)->GetCellResourceIndex(0));
  }
  // The `nth` cell (from 1) showing the photo, selected.
  void SelectCopy(const std::u16string& file, int nth) {
    for (long p = 0; p < project->GetPageCount(); ++p) {
      for (long i = 0; i < Page(p)->GetCellCount(); ++i) {
        const long res = Page(p)->GetCellResourceIndex(i);
        if (res >= 0 && file == project->GetImageList()->GetFileName(res).c_str() && --nth == 0) return Select(p, i);
      }
    }
    FAIL() << "no such copy";
  }
  // What a cell prints; the copy handed out is the caller's to let go.
  img::Bitmap Printed(long page, long cell) {
    PubImage::QelPicture* copy = project->CellPictureCopy(page, cell);
    img::Bitmap out = pctest::Pixels(copy);
    if (copy) copy->Release();
    return out;
  }
  // Every cell of every page in order.
  std::vector<Seen> Cells() {
    std::vector<Seen> out;
    for (long p = 0; p < project->GetPageCount(); ++p) {
      for (long i = 0; i < Page(p)->GetCellCount(); ++i) {
        const CPrintCell* c = Page(p)->GetCell(unsigned(i));
        Seen s;
        if (c->resIndex >= 0) {
          s.file = project->GetImageList()->GetFileName(c->resIndex).c_str();
          int fb = 0;
          c->GetImgState(s.angle, s.flip, fb);
          if (fb) s.flip ^= 1, s.angle = (s.angle + 180) % 360;
          s.excluded = c->excluded, s.autoCrop = c->autoCrop, s.zoom = c->zoom, s.picRect = c->picRect;
          s.printed = Printed(p, i);
        }
        out.push_back(s);
      }
    }
    // A page ends with empty cells; they are not the user's.
    while (!out.empty() && out.back().file.empty()) out.pop_back();
    return out;
  }
  // Each photo's copies are as many again as before, each like its photo's first cell.
  static std::vector<Seen> Doubled(const std::vector<Seen>& v) {
    std::vector<Seen> out;
    for (size_t i = 0; i < v.size(); ++i) {
      out.push_back(v[i]);
      bool last = true;
      for (size_t j = i + 1; j < v.size(); ++j) last = last && v[j].file != v[i].file;
      if (!last || v[i].file.empty()) continue;
      for (const Seen& s : v)
        if (s.file == v[i].file) {
          out.push_back(s);
          break;
        }
    }
    return out;
  }
  std::vector<std::u16string> photos;
};

void ExpectSame(const std::vector<Seen>& want, const std::vector<Seen>& got) {
  ASSERT_EQ(want.size(), got.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE("cell " + std::to_string(i) + ": " + Describe(want[i]) + " / " + Describe(got[i]));
    EXPECT_EQ(want[i].file, got[i].file);
    EXPECT_EQ(want[i].angle, got[i].angle);
    EXPECT_EQ(want[i].flip, got[i].flip);
    EXPECT_EQ(want[i].excluded, got[i].excluded);
    EXPECT_EQ(want[i].autoCrop, got[i].autoCrop);
    EXPECT_EQ(want[i].zoom, got[i].zoom);
    EXPECT_TRUE(want[i].picRect.left == got[i].picRect.left && want[i].picRect.top == got[i].picRect.top &&
                want[i].picRect.right == got[i].picRect.right && want[i].picRect.bottom == got[i].picRect.bottom);
    EXPECT_TRUE(imgtest::SamePixels(want[i].printed, got[i].printed));
  }
}

TEST_F(KeptEditsTest, EditsSurviveCopiesPrinterAndPaperChanges) {
  Edit();
  const std::vector<Seen> edited = Cells();
  ASSERT_EQ(edited.size(), 6u);
  struct Change {
    const char* what;
    std::function<void()> make;
    std::function<std::vector<Seen>(const std::vector<Seen>&)> expect;
  };
  const auto same = [](const std::vector<Seen>& v) { return v; };
  const Change changes[] = {
      {"copies 1 -> 2", [&] { ASSERT_EQ(Cmd(34, 2), 1); }, &KeptEditsTest::Doubled},
      {"copies 2 -> 1", [&] { ASSERT_EQ(Cmd(34, 1), 1); }, [&](const std::vector<Seen>&) { return edited; }},
      {"the same layout again (a printer with the same paper)", [&] { ASSERT_EQ(Cmd(11), 1); }, same},
      {"another layout of cells of the same size (a longer paper)",
       [&] {
         manager->name = u"Six";
         manager->paper = SIZE{600, 1200};
         manager->area = SRect32{10, 10, 590, 1190};
         manager->cells.push_back({10, 790, 290, 1170});
         manager->cells.push_back({300, 790, 580, 1170});
         ASSERT_EQ(Cmd(11), 1);
         ASSERT_EQ(Cmd(6), 1);
       },
       same},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    const std::vector<Seen> before = Cells();
    c.make();
    ExpectSame(c.expect(before), Cells());
    if (HasFailure()) return;
  }
}

TEST_F(KeptEditsTest, APhotoKeepsItsOwnTurnAndPanInACellOfTheOtherOrientation) {
  // Untouched in landscape cells, each photo prints as its file holds it.
  manager->name = u"Wide";
  manager->cells = {{10, 10, 580, 390}, {10, 400, 580, 780}};
  ASSERT_EQ(Cmd(11), 1);
  const img::Bitmap p0 = Printed(0, 0);
  ASSERT_FALSE(p0.empty());
  // In the portrait cells the layout turns them; the user's edits on top.
  manager->name = u"Four";
  manager->cells = {{10, 10, 290, 390}, {300, 10, 580, 390}, {10, 400, 290, 780}, {300, 400, 580, 780}};
  ASSERT_EQ(Cmd(11), 1);
  Edit();
  // Panned to the corner, the middle of p2's cell shows one quarter.
  const uint32_t shown = MiddleOf(0, SRect32{10, 400, 290, 780});
  manager->name = u"Wide";
  manager->cells = {{10, 10, 580, 390}, {10, 400, 580, 780}};
  ASSERT_EQ(Cmd(11), 1);
  ASSERT_NE(shown, 0u);
  const std::vector<Seen> now = Cells();
  ASSERT_GE(now.size(), 6u);
  // p0, second: turned right, then mirrored, as the user did.
  ASSERT_EQ(now[1].file, photos[0]);
  EXPECT_TRUE(imgtest::SamePixels(now[1].printed, img::Flip(img::Rotate(p0, 270), img::FlipAxis::kLeftRight)));
  // p2's pan still shows the same quarter of the photo in the middle of its cell.
  ASSERT_EQ(now[2].file, photos[2]);
  EXPECT_GT(now[2].zoom, 1.0);
  EXPECT_EQ(MiddleOf(1, SRect32{10, 10, 580, 390}), shown);
  // p3 is still left out.
  EXPECT_EQ(now[3].file, photos[3]);
  EXPECT_TRUE(now[3].excluded);
}

TEST_F(KeptEditsTest, FewerCopiesTakeUntouchedCopiesFirstAndNameTheEditedOnesTheyWouldTake) {
  ASSERT_EQ(Cmd(34, 2), 1);
  // p1's second copy and p2's first are turned: fewer copies keep those.
  SelectCopy(photos[1], 2);
  ASSERT_EQ(Action(kTurnRight), 1);
  SelectCopy(photos[2], 1);
  ASSERT_EQ(Action(kTurnRight), 1);
  const size_t before = Cells().size();
  std::vector<std::u16string> lost{u"stale"};
  ASSERT_EQ(Cmd(34, 1, &lost), 1);
  EXPECT_EQ(lost, std::vector<std::u16string>{});  // each has an untouched copy to give
  EXPECT_EQ(Cells().size(), before);                 // asking changed nothing
  ASSERT_EQ(Cmd(34, 1), 1);
  const std::vector<Seen> after = Cells();
  ASSERT_EQ(after.size(), 5u);
  for (size_t i : {1, 2}) {
    EXPECT_EQ(after[i].file, photos[i]);
    EXPECT_EQ(after[i].angle, 270);
  }
  // Two copies turned and then one of them flipped: one of them must go.
  ASSERT_EQ(Cmd(34, 2), 1);
  SelectCopy(photos[1], 2);
  ASSERT_EQ(Action(kFlipAcross), 1);
  ASSERT_EQ(Cmd(34, 1, &lost), 1);
  EXPECT_EQ(lost, std::vector<std::u16string>{photos[1]});
  // Told, the user goes on: the first copy stays.
  ASSERT_EQ(Cmd(34, 1), 1);
  ASSERT_EQ(Cells().size(), 5u);
  EXPECT_EQ(Cells()[1].flip, 0);
}

}  // namespace
