// The generic templates: each generic brand's layouts laid out again as
// grids on the current paper's printable area, plus a template that fills
// the whole area, and the "Custom" brand's even grid.
#include <algorithm>
#include <cstdint>
#include <string>

#include "LabelSpec.h"
#include "ZylRect.h"
#include "qel/QelWideText.h"

namespace {

// Upper bound on the cells of one derived template; a layout whose upright or rotated grid exceeds
// it is left out of the list.
constexpr int64_t kMaxCells = 4096;

// Counts the cells of width size, spaced step apart from start, that end at or before end. For
// example, start 0, size 1000, step 1120 and end 4800 give 3800 / 1120 + 1 = 4. A step or size of
// 0 or less, or a first cell that already overruns, gives 0.
int64_t FitCount(int64_t start, int64_t size, int64_t step, int64_t end) {
  if (step <= 0 || size <= 0 || start + size > end) return 0;
  return (end - start - size) / step + 1;
}

// A new template that takes its flags, file and unit from `from`, at the
// current paper, resolution and orientation.
std::unique_ptr<tagTPLABEL> Derived(const tagTPLABEL& from, int32_t W, int32_t H, int32_t x, int32_t y,
                                    int32_t portrait) {
  auto t = std::make_unique<tagTPLABEL>();
  t->perforated = from.perforated;
  t->greetingCard = from.greetingCard;
  t->roll = from.roll;
  t->filterState = from.filterState;
  t->flagWord = from.flagWord;
  t->paperWidth = W;
  t->paperHeight = H;
  t->xres = x;
  t->yres = y;
  t->portrait = portrait;
  t->mediaType = from.mediaType;
  t->filePath = from.filePath;
  t->name = from.name;
  t->fileBaseName = from.fileBaseName;
  t->unit = from.unit;
  t->scaling = from.scaling;
  return t;
}

tagCELLINFO Cell(int64_t x, int64_t y, int64_t w, int64_t h) {
  tagCELLINFO c;
  c.x = int32_t(x);
  c.y = int32_t(y);
  c.width = int32_t(w);
  c.height = int32_t(h);
  return c;
}

}  // namespace

int CLabelSpec::ReloadGenericTemplate(int32_t W, int32_t H, int32_t x, int32_t y, const SRect32& area,
                                      int32_t portrait, int appendCount, const WCHAR* suffix) {
  if (W <= 0 || H <= 0 || x <= 0 || y <= 0 || Zyl_IsRectEmpty(&area)) return 0;
  // Choosing a template asks again: the list depends on nothing else.
  GenericKey key{W,         H,           x,      y,      area.left,      area.top,       area.right,
                 area.bottom, portrait, appendCount, suffix ? suffix : u"", m_fitAreaName, m_head, m_tail,
                 m_nCustomXCount, m_nCustomYCount};
  // The key holds every input the list depends on, including the custom counts, head, tail and
  // fit-area name. A change to any of them therefore rebuilds the list on the next call, even when
  // nothing has reset m_genericsFor.
  if (m_genericsFor == key) return 1;
  m_genericsFor = std::move(key);
  m_generics.clear();
  size_t cells = 0;  // of all generic templates, within the catalogue's bound
  const std::u16string tail = suffix ? suffix : u"";
  const int64_t areaW = int64_t(area.right) - area.left, areaH = int64_t(area.bottom) - area.top;

  for (const auto& brand : m_brands) {
    if (!brand->generic) continue;
    // The brand named Custom, as qel_wcscmpi compares it, gets the even grid from BuildCustom
    // instead of re-laid copies of its layouts.
    if (qel_wcscmpi(brand->brand.c_str(), u"Custom") == 0) {
      BuildCustom(*brand, W, H, x, y, area, portrait, suffix);
      continue;
    }
    auto made = std::make_unique<tagFILEFACTOR>();
    made->brand = brand->brand;
    made->filePath = brand->filePath;
    made->fileBaseName = brand->fileBaseName;
    made->generic = 1;
    made->order = brand->order;

    for (const auto& T : brand->templates) {
      // Each layout is laid out again from its first cell alone, scaled from its own resolution to
      // (x, y); the same factors give the rotated size rw by rh.
      if (T->cells.empty() || T->xres <= 0 || T->yres <= 0) continue;
      const tagCELLINFO& c = T->cells.front();
      const double sx = double(x) / T->xres, sy = double(y) / T->yres;
      const int64_t cw = ZylRound(c.width * sx), ch = ZylRound(c.height * sy);
      const int64_t rw = ZylRound(c.height * sx), rh = ZylRound(c.width * sy);
      if (cw < 1 || ch < 1) continue;
      if (!((cw <= areaW && ch <= areaH) || (rw <= areaW && rh <= areaH))) continue;
      // The gap between cells is 0.2 times the resolution in each axis, for example 120 at 600.
      const int64_t stepX = cw + ZylRound(x * 0.2), stepY = ch + ZylRound(y * 0.2);
      const int64_t nx = FitCount(area.left, cw, stepX, area.right), ny = FitCount(area.top, ch, stepY, area.bottom);
      // The rotated grid counts the cell height across and the cell width down, with the two steps
      // swapped to match.
      const int64_t rx = FitCount(area.left, ch, stepY, area.right), ry = FitCount(area.top, cw, stepX, area.bottom);
      const int64_t upright = nx * ny, rotated = rx * ry;
      if (upright == 0 && rotated == 0) continue;

      auto t = Derived(*T, W, H, x, y, portrait);
      // When the paper's orientation differs from the layout's, a tie goes to the rotated grid;
      // otherwise rotation must hold strictly more cells. If one count is 0 the other wins, so the
      // chosen grid always has cells.
      const bool useRotated = portrait != T->portrait ? rotated >= upright : rotated > upright;
      if (std::max(upright, rotated) > kMaxCells) continue;
      // A template that would take the generic list past kMaxCatalogueCells is dropped, but later
      // smaller ones may still fit.
      if (cells + size_t(useRotated ? rotated : upright) > kMaxCatalogueCells) continue;
      cells += size_t(useRotated ? rotated : upright);
      if (!useRotated) {
        // Cells go column by column: all rows of one column before the next.
        for (int64_t i = 0; i < nx; ++i)
          for (int64_t j = 0; j < ny; ++j) t->cells.push_back(Cell(area.left + i * stepX, area.top + j * stepY, cw, ch));
      } else {
        for (int64_t i = 0; i < rx; ++i)
          for (int64_t j = 0; j < ry; ++j) t->cells.push_back(Cell(area.left + i * stepY, area.top + j * stepX, rw, rh));
      }
      // The count comes before the caller's suffix, as in "Name (8) - suffix".
      if (appendCount) t->name = qel_format(u"%s (%d)", t->name.c_str(), int(t->cells.size()));
      if (!tail.empty()) t->name = qel_format(u"%s - %s", t->name.c_str(), tail.c_str());
      // The template is already at (x, y), so this only centres the grid in the area.
      ReArrangeLable(t.get(), x, y, area);
      made->templates.push_back(std::move(t));
    }

    // A template whose first cell matches the area either way round counts as a full-area
    // template.
    const bool hasFull = std::any_of(made->templates.begin(), made->templates.end(), [&](const auto& t) {
      const tagCELLINFO& c = t->cells.front();
      return (c.width == areaW && c.height == areaH) || (c.width == areaH && c.height == areaW);
    });
    // A brand read without templates has nothing to take the fit-area one from.
    if (!hasFull && !brand->templates.empty()) {
      auto t = Derived(*brand->templates.front(), W, H, x, y, portrait);
      t->filterState = 0;
      t->name = m_fitAreaName;
      t->cells.push_back(Cell(area.left, area.top, areaW, areaH));
      made->templates.push_back(std::move(t));
    }
    m_generics.push_back(std::move(made));
  }
  return 1;
}

// Builds one template: CX columns by CY rows with gaps of 0.2 times x. Widths share out the area
// plus one gap: areaW 4800, gap 120 and CX 4 give 4920 / 4 - 120 = 1110, so four cells and three
// gaps fill 4800 exactly. Heights leave out head and tail and subtract a whole gap per row: areaH
// 6000 and CY 4 give 1380, with rows at 0, 1500, 3000 and 4500.
void CLabelSpec::BuildCustom(const tagFILEFACTOR& brand, int32_t W, int32_t H, int32_t x, int32_t y,
                             const SRect32& area, int32_t portrait, const WCHAR* suffix) {
  const int32_t CX = m_nCustomXCount, CY = m_nCustomYCount;
  if (CX < 1 || CY < 1 || brand.templates.empty()) return;
  auto made = std::make_unique<tagFILEFACTOR>();
  made->brand = brand.brand;
  made->filePath = brand.filePath;
  made->fileBaseName = brand.fileBaseName;
  made->generic = 1;
  made->order = brand.order;
  auto t = Derived(*brand.templates.front(), W, H, x, y, portrait);
  const int64_t gap = ZylRound(x * 0.2);
  const int64_t areaW = int64_t(area.right) - area.left, areaH = int64_t(area.bottom) - area.top;
  const int64_t cw = (areaW + gap) / CX - gap;
  const int64_t ch = (areaH - m_tail - m_head) / CY - gap;
  if (cw < 1 || ch < 1 || int64_t(CX) * CY > kMaxCells) return;
  for (int64_t i = 0; i < CX; ++i)
    for (int64_t j = 0; j < CY; ++j)
      t->cells.push_back(Cell(area.left + i * (gap + cw), area.top + m_head + j * (gap + ch), cw, ch));
  if (suffix && *suffix) t->name = qel_format(u"%s - %s", t->name.c_str(), suffix);
  made->templates.push_back(std::move(t));
  m_generics.push_back(std::move(made));
  // Cleared only once a custom grid is built; every early return leaves the flag as it was.
  m_needReload = 0;
}
