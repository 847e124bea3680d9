// The pages as the strip and the preview follow them: a filled page is
// shown and scrolled to, pictures turned only when the settings allow, new
// thumbnails after a change of the border or of the host's pictures, the
// host told while a page is being shown, the pictures of hidden pages let
// go when pictures load as shown, and presses beside a page's picture.
#include <gtest/gtest.h>

#include <cmath>

#include "PageBin.h"
#include "PictureFunctions.h"
#include "PictureHandles.h"
#include "PreviewTestSupport.h"
#include "PrintImageList.h"
#include "PrintPage.h"
#include "qel/QelAlbum.h"
#include "qel/QelHeadless.h"

namespace hl = qel::headless;
using pvtest::PreviewHost;

namespace {

constexpr uint32_t kRed = 0xd01c28, kGreen = 0x26a269, kBlue = 0x1c71d8, kYellow = 0xf5c211;

std::vector<uint32_t> Photos(size_t n) {
  static const uint32_t kColours[] = {kRed, kGreen, kBlue, kYellow};
  std::vector<uint32_t> v;
  for (size_t i = 0; i < n; ++i) v.push_back(kColours[i % 4]);
  return v;
}

void Set(PreviewHost& host, long id, intptr_t v) { host.Cmd(2, id, reinterpret_cast<const void*>(v)); }

bool Shown(qel::Album* album, long index) {
  POINT first{-1, -1}, last{-1, -1};
  return album->VisibleCells(&first, &last) && index >= first.x && index <= last.x;
}

// The average colour of a picture (0xRRGGBB).
uint32_t Mean(PubImage::QelPicture* picture) {
  const img::Bitmap b = pctest::Pixels(picture);
  if (b.width() < 1 || b.height() < 1) return 0;
  uint64_t sum[3] = {};
  for (int32_t y = 0; y < b.height(); ++y) {
    for (int32_t x = 0; x < b.width(); ++x) {
      for (int c = 0; c < 3; ++c) sum[c] += b.row(y)[3 * x + c];
    }
  }
  const uint64_t n = uint64_t(b.width()) * uint64_t(b.height());
  return uint32_t(sum[2] / n) << 16 | uint32_t(sum[1] / n) << 8 | uint32_t(sum[0] / n);
}

img::Bitmap Thumb(CPrintProject* project, long page) {
  const CPageThumbNail* t = project->GetPageBin()->Thumb(page);
  return t && t->pict ? pctest::Pixels(pichandle::Wrap(t->pict)) : img::Bitmap();
}

bool Same(const img::Bitmap& a, const img::Bitmap& b) {
  if (a.width() != b.width() || a.height() != b.height()) return false;
  for (int32_t y = 0; y < a.height(); ++y) {
    if (!std::equal(a.row(y), a.row(y) + 3 * a.width(), b.row(y))) return false;
  }
  return true;
}

// A host that hands the control its pictures (command 33) from the files,
// and notes what it is told of the pages being shown.
struct Provider {
  std::vector<std::pair<int32_t, int32_t>> told;  // kind, pictures
  static int32_t Open(tagPICOPENINFO* r, void* self) {
    auto* p = static_cast<Provider*>(self);
    if (r->kind == 3 || r->kind == 4) {
      p->told.emplace_back(r->kind, r->picSize ? r->picSize->cx : -1);
      return 0;
    }
    if (r->kind == 1 && r->picSize) {
      *r->picSize = GetImgFileDimension(r->path);
      return r->picSize->cx > 0;
    }
    if (r->kind == 2 && r->picture) {
      SIZE want = r->picSize ? *r->picSize : GetImgFileDimension(r->path);
      *r->picture = OpenImgFileThumb(r->path, want);
      return *r->picture != nullptr;
    }
    return 0;
  }
};

}  // namespace

// With a strip of pages, the page a photo has just filled is the one shown
// and the strip scrolls to it; without a strip the first page stays. A
// photo put into a cell of a far page shows that page and scrolls there.
TEST(PreviewPages, AFilledPageIsShownAndTheStripScrollsToIt) {
  for (bool strip : {true, false}) {
    SCOPED_TRACE(strip ? "strip" : "no strip");
    PreviewHost host(strip);
    CPrintProject* project = host.Project();
    host.Cmd(0, reinterpret_cast<intptr_t>(static_cast<CZylPrintManager*>(host.manager)));
    host.Cmd(11);
    if (strip) host.Cmd(1, reinterpret_cast<intptr_t>(host.album->Parent()->Handle()), host.album->Handle());
    const std::vector<uint32_t> colours = Photos(40);
    for (size_t i = 0; i < colours.size(); ++i) {
      const std::u16string p = host.Photo("p" + std::to_string(i) + ".png", pvtest::Solid(40, 30, colours[i]));
      ASSERT_EQ(host.Cmd(17, reinterpret_cast<intptr_t>(p.c_str()), reinterpret_cast<const void*>(intptr_t(-1))), 1);
    }
    hl::PumpUntilIdle();
    ASSERT_EQ(project->GetPageCount(), 10);
    EXPECT_EQ(project->GetCurrentPage(), strip ? 9 : 0);
    EXPECT_EQ(host.Page(), project->GetPage(project->GetCurrentPage()));
    if (!strip) continue;
    auto* album = dynamic_cast<qel::Album*>(host.album);
    ASSERT_NE(album, nullptr);
    EXPECT_TRUE(Shown(album, 9));
    EXPECT_FALSE(Shown(album, 0));
    // Back at the first page, a photo put into the second cell of page 9.
    host.Cmd(7, 1);
    album->SetScrollOffset(0);
    album->SyncNow();
    ASSERT_FALSE(Shown(album, 8));
    const std::u16string p = host.Photo("far.png", pvtest::Solid(40, 30, kBlue));
    EXPECT_EQ(host.Cmd(17, reinterpret_cast<intptr_t>(p.c_str()), reinterpret_cast<const void*>(intptr_t(8 << 16 | 1))), 1);
    EXPECT_EQ(project->GetCurrentPage(), 8);
    EXPECT_EQ(host.Page(), project->GetPage(8));
    EXPECT_TRUE(Shown(album, 8));
  }
}

// A photo put into a given cell with automatic rotation is turned to suit
// the cell only while neither setting 27 (turning back) nor setting 30
// (pictures loaded as shown) is on.
TEST(PreviewPages, APhotoPutIntoACellTurnsOnlyWhenTheSettingsAllow) {
  const struct {
    int32_t s27, s30;
    bool turned;
  } cases[] = {{0, 0, true}, {1, 0, false}, {0, 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "27=" << c.s27 << " 30=" << c.s30);
    PreviewHost host;
    host.Fill(Photos(4));
    Set(host, 27, c.s27);
    Set(host, 30, c.s30);
    // A landscape photo into the first (portrait) cell.
    const std::u16string p = host.Photo("wide.png", pvtest::Solid(400, 200, kBlue));
    ASSERT_EQ(host.Cmd(17, reinterpret_cast<intptr_t>(p.c_str()), reinterpret_cast<const void*>(intptr_t(0))), 1);
    CPrintImageList* list = host.Project()->GetImageList();
    const long entry = list->_FindFile(p.c_str(), -1);
    ASSERT_GE(entry, 0);
    EXPECT_EQ(list->GetOrgDispPiclAngle(entry) != 0, c.turned);
  }
}

// The white border of large cells (setting 16) shows in the strip's
// pictures of every page, not only in the preview.
TEST(PreviewPages, TheBorderOfLargeCellsRedrawsTheStrip) {
  PreviewHost host;
  host.Fill(Photos(12));
  CPrintProject* project = host.Project();
  ASSERT_EQ(project->GetPageCount(), 3);
  std::vector<img::Bitmap> before;
  for (long p = 0; p < 3; ++p) before.push_back(Thumb(project, p));
  Set(host, 16, 1);
  for (long p = 0; p < 3; ++p) {
    SCOPED_TRACE(p);
    const img::Bitmap after = Thumb(project, p);
    ASSERT_GT(after.width(), 0);
    EXPECT_FALSE(Same(before[size_t(p)], after));
  }
}

// The host hears when the preview starts showing a page (kind 3, with the
// number of its pictures) and when it has shown it (kind 4). When the host's
// pictures changed (command 35) the page is shown again and every picture
// of the strip is made again from the new pictures.
TEST(PreviewPages, TheHostHearsThePageShownAndItsNewPicturesReachTheStrip) {
  PreviewHost host;
  Provider provider;
  ASSERT_EQ(host.Cmd(33, reinterpret_cast<intptr_t>(&Provider::Open), &provider), 0);
  host.Fill(Photos(7));
  CPrintProject* project = host.Project();
  ASSERT_EQ(project->GetPageCount(), 2);
  provider.told.clear();
  host.Cmd(7, 2);
  ASSERT_EQ(host.Page(), project->GetPage(1));
  const std::vector<std::pair<int32_t, int32_t>> page2{{3, 3}, {4, -1}};
  EXPECT_EQ(provider.told, page2);

  // The photos were edited by the host: all blue now.
  for (int i = 0; i < 7; ++i) {
    pctest::WritePng(pvtest::Solid(400, 300, kBlue), host.dir / ("p" + std::to_string(i) + ".png"));
  }
  provider.told.clear();
  EXPECT_EQ(host.Cmd(35), 1);
  EXPECT_EQ(provider.told, page2);
  for (long p = 0; p < 2; ++p) {
    const CPageThumbNail* t = project->GetPageBin()->Thumb(p);
    ASSERT_TRUE(t && t->pict);
    const uint32_t mean = Mean(pichandle::Wrap(t->pict));
    SCOPED_TRACE(testing::Message() << "page " << p << " mean " << std::hex << mean);
    EXPECT_GT(int(mean & 0xff), int(mean >> 16 & 0xff) + 40);  // blue over red
  }
}

// A change of copies rebuilds the pages: each picture of the strip shows
// its own page, filled (red copies, then green ones).
TEST(PreviewPages, AfterACopiesChangeTheStripShowsEachPageFilled) {
  PreviewHost host;
  host.Fill(Photos(2));
  CPrintProject* project = host.Project();
  ASSERT_EQ(host.Cmd(34, 4), 1);
  ASSERT_EQ(project->GetPageCount(), 2);
  for (long p = 0; p < 2; ++p) {
    const CPageThumbNail* t = project->GetPageBin()->Thumb(p);
    ASSERT_TRUE(t && t->pict) << "page " << p;
    const uint32_t mean = Mean(pichandle::Wrap(t->pict));
    SCOPED_TRACE(testing::Message() << "page " << p << " mean " << std::hex << mean);
    const int red = int(mean >> 16 & 0xff), green = int(mean >> 8 & 0xff);
    if (p == 0) EXPECT_GT(red, green + 40);
    else EXPECT_GT(green, red + 40);
  }
}

// With pictures loaded as shown (setting 30), rebuilding the pages keeps
// the pictures of the page on screen only.
TEST(PreviewPages, ARebuildLetsGoOfThePicturesOfHiddenPages) {
  PreviewHost host;
  host.Fill(Photos(12));
  CPrintProject* project = host.Project();
  ASSERT_EQ(project->GetCurrentPage(), 0);
  Set(host, 30, 1);
  ASSERT_EQ(host.Cmd(34, 1), 1);
  ASSERT_EQ(project->GetPageCount(), 3);
  CPrintImageList* list = project->GetImageList();
  for (long p = 0; p < 3; ++p) {
    CPrintPage* page = project->GetPage(p);
    for (long i = 0; i < page->GetCellCount(); ++i) {
      FILENODE node;
      ASSERT_TRUE(list->GetNode(page->GetCell(unsigned(i))->resIndex, node));
      EXPECT_EQ(node.dispPic != nullptr, p == 0) << "page " << p << " cell " << i;
    }
  }
}

// A press on a page's picture in the strip shows the page; a press beside
// it, on the page number under it, does not.
TEST(PreviewPages, OnlyAPressOnAPagesPictureChoosesIt) {
  PreviewHost host;
  host.Fill(Photos(12));
  CPrintProject* project = host.Project();
  auto* album = dynamic_cast<qel::Album*>(host.album);
  ASSERT_NE(album, nullptr);
  album->SyncNow();
  qel::Element* item = album->ItemPanel(2);
  ASSERT_NE(item, nullptr);
  const SRect32 frame = item->FindByName("PanelThumb", true)->Bounds();
  const SRect32 number = item->FindByName("view_pagenum", true)->Bounds();
  ASSERT_GT(number.top, frame.bottom - 1);
  const POINT beside{(number.left + number.right) / 2, (number.top + number.bottom) / 2};
  host.Down(beside);
  host.Up(beside);
  EXPECT_EQ(project->GetCurrentPage(), 0);
  const POINT on{(frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2};
  host.Down(on);
  host.Up(on);
  EXPECT_EQ(project->GetCurrentPage(), 2);
}

// Showing no page (all pages deleted) tells the host again whether a cell
// has too few pixels for its size: now none does.
TEST(PreviewPages, ShowingNoPageCountsTheLowResolutionCellsAgain) {
  PreviewHost host;
  host.Fill(Photos(4), 16, 12);  // far too few pixels for their cells
  CPrintProject* project = host.Project();
  project->UpdateLowDpiCellsNum();
  ASSERT_EQ(host.Heard(PRTC_LOWDPI).back(), 1);
  host.heard.clear();
  project->DeletePage(-1);
  ASSERT_EQ(host.Page(), nullptr);
  EXPECT_EQ(host.Heard(PRTC_LOWDPI), std::vector<intptr_t>{0});
}
