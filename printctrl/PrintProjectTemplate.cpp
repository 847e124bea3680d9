// Applying the print manager's current template to the project, starting a
// new project, and sizing and placing free-layout cells.
#include <algorithm>
#include <cmath>

#include "ORVWaitCursor.h"
#include "PictureFunctions.h"
#include "PrintPage.h"
#include "PrintProject.h"

namespace {

// Buffer length in UTF-16 units for the brand and template names; the last unit is forced to 0
// after each fetch.
constexpr size_t kNameUnits = 1024;

int32_t W(const SRect32& r) { return r.right - r.left; }
int32_t H(const SRect32& r) { return r.bottom - r.top; }

}  // namespace

// Returns 0 without a manager or image list, or when no template is found outside free layout.
// Otherwise the result comes from one of three paths: rescaling free cells, reorienting the pages
// in place, or a full rebuild. A nonzero force skips the "same geometry" test. Every path after
// the first check stores the pixel values for the next comparison.
int CPrintProject::_SetTemplate(int force) {
  if (!m_pPrintMgr || !m_pImageList) return 0;
  CORVWaitCursor busy;  // pages may be rebuilt from every picture
  SIZE paper{0, 0};
  SRect32 area{0, 0, 0, 0};
  GetPrintPaperSize(paper);
  GetPrintArea(area);
  std::u16string brand, name;
  WCHAR b[kNameUnits] = {}, t[kNameUnits] = {};
  // Free layout compares against fixed names; the manager's names are fetched later, after the
  // comparison.
  if (m_nParam[6]) {
    brand = u"FreeStyle", name = u"Custom";
  } else {
    m_pPrintMgr->GetCurrentTemplateName(b, t);
    // Termination is forced in case the manager filled the buffer completely.
    b[kNameUnits - 1] = t[kNameUnits - 1] = 0;
    brand = b, name = t;
  }
  int px = 0, py = 0;
  GetPrintPixel(px, py);
  bool same = false;
  if (!force && brand == m_brand && name == m_templateName && m_lastPaper.cx > 0 && m_lastPaper.cy > 0 &&
      m_lastPixelX > 0 && m_lastPixelY > 0 && px > 0 && py > 0) {
    // Integer quotients are compared, so small changes can still count as the same. Example:
    // 2480/300 and 2500/300 both give 8.
    same = m_lastPaper.cx / m_lastPixelX == paper.cx / px && m_lastPaper.cy / m_lastPixelY == paper.cy / py;
  }
  SetCellClipBoard(nullptr);
  m_brand = brand, m_templateName = name;
  const int oldCells = m_pTemplate ? m_pTemplate->GetCellCount() : 0;
  delete m_pTemplate;
  m_pTemplate = nullptr;
  if (m_nParam[6]) {
    m_pPrintMgr->GetCurrentTemplateName(b, t);
    b[kNameUnits - 1] = t[kNameUnits - 1] = 0;
  }
  m_pTemplate = m_pPrintMgr->GetTemplateByName(b, t, 0, nullptr);
  if (!m_pTemplate) m_pTemplate = m_pPrintMgr->GetTemplateByName(b, t, 0, nullptr);
  _UpdateCropMarkFlag();
  // The new paper and area are stored before any early return.
  m_lastPaper = paper;
  m_lastArea = area;
  if (m_pTemplate) same = same && m_pTemplate->GetCellCount() == oldCells;
  if (!m_pTemplate && !m_nParam[6]) {
    GetPrintPixel(m_lastPixelX, m_lastPixelY);
    return 0;
  }
  m_thumbSize = SIZE{80, 80};
  _CreateCellMaskPics();

  // Free layout with cells already on the first page only rescales those cells instead of
  // rebuilding.
  if (m_nParam[6] && !m_pages.empty() && m_pages[0]->GetCellCount() > 0) {
    m_pImageList->ClearDirty(false);
    _ReCalculateRects();
    _PageThumbChanged(0);
    _PostMessage(PRTC_PAGES, 0);
    GetPrintPixel(m_lastPixelX, m_lastPixelY);
    return 1;
  }
  // With the same geometry and cell count, and m_nParam[26] and m_nParam[21] both set, pages are
  // reoriented in place and keep their pictures.
  if (same && m_nParam[26] && m_nParam[21] && !m_nParam[6]) {
    for (CPrintPage* p : m_pages) p->OrientationChanged(m_pTemplate);
    for (long i = 0; i < long(m_pages.size()); ++i) _PageThumbChanged(i);
    _PostMessage(PRTC_PAGES, 0);
    UpdateActionBtnState();
    GetPrintPixel(m_lastPixelX, m_lastPixelY);
    return 1;
  }

  // General case: what each picture cell was, in page order.
  const long current = m_nCurPage;
  // Texts are set aside before the pages go; _RefreshImg puts them back.
  _CreateTmpPagesTexts();
  std::vector<CTmpCellInfo> records = _KeepCells();
  const bool anyPicture =
      std::any_of(records.begin(), records.end(), [](const CTmpCellInfo& r) { return r.picIndex >= 0; });
  DeletePage(-1);  // the rebuild makes the pages anew
  // With no picture records: if there are no printable pictures and no kept texts, a single empty
  // page is made. Otherwise the records are dropped, so _RefreshImg fills empty cells straight
  // from the image list.
  if (!anyPicture) {
    if (m_pImageList->GetPrintPicNum() == 0 && !_TextInTmp()) {
      GetPrintPixel(m_lastPixelX, m_lastPixelY);
      _ClearTmpPagesTexts();
      const int made = CreateNewPage();
      UpdateActionBtnState();
      return made;
    }
    records.clear();
  }
  m_bRebuildGuard = true;
  const int result = _RefreshImg(0, current, records.empty() ? nullptr : &records);
  m_bRebuildGuard = false;
  _PostMessage(PRTC_PAGES, 0);
  _ClearTmpPagesTexts();
  // Stored last, so the next call compares against this call's values.
  GetPrintPixel(m_lastPixelX, m_lastPixelY);
  return result;
}

// The slot counters are reset so the next free cell starts at the area's corner. SetNeedSave(0)
// must follow _SetTemplate, whose rebuild through _RefreshImg sets it to 1.
int CPrintProject::_NewProject() {
  m_nSlot = 0, m_nShift = 0, m_bResetSlots = 1;
  m_brand.clear(), m_templateName.clear();
  DeletePage(-1);
  SetCellClipBoard(nullptr);
  m_pImageList->Clear();
  m_label.clear();
  CreateNewPage();
  _SetTemplate(1);
  SetNeedSave(0);
  _PostMessage(PRTC_OPTIONS, 0);
  return 1;
}

// Acts only in free layout and only on the current page. Its cells are rescaled to the new pixel
// values, kept inside the page, and picture cells are re-zoomed; the page's undo history is
// dropped.
void CPrintProject::_ReCalculateRects() {
  CPrintPage* page = GetPage(m_nCurPage);
  if (!m_nParam[6] || !page || !m_pPrintMgr) return;
  SIZE paper{0, 0};
  GetPrintPaperSize(paper);
  page->SetPaperSize(paper);
  page->ClearUndoRedo();
  int px = 0, py = 0;
  GetPrintPixel(px, py);
  // One horizontal ratio scales both axes; no usable old value: unchanged.
  const double scale = m_lastPixelX > 0 && px > 0 ? double(px) / m_lastPixelX : 1.0;
  for (long i = 0; i < page->GetCellCount(); ++i) {
    CPrintCell* c = page->GetCell(unsigned(i));
    auto s = [&](int32_t v) { return int32_t(std::floor(v * scale + 0.5)); };
    SRect32 r{s(c->cellRect.left), s(c->cellRect.top), s(c->cellRect.right), s(c->cellRect.bottom)};
    page->LimitCellRect(r);
    c->cellRect = r;
    if (!c->isText) c->DoZoom(0);
  }
}

// The mode picks a box: 0, 5 and 6 to 9 use 100, 150, 200, 250 and 300 per-inch divisors, while 1
// to 4 use 1, 2, 4 and 8 times the pixel values. The box is clipped to the print area and the
// picture's shape is fitted inside it. Example: mode 3 with x=y=300 gives a 1200x1200 box, and a
// 1200x800 picture fits as 1200x800. An unknown mode gives {0,1}.
SIZE CPrintProject::_CalculateCellSize(SIZE picture, int mode) const {
  if (!m_pPrintMgr || picture.cx == 0 || picture.cy == 0) return SIZE{0, 0};
  int x = 0, y = 0;
  GetPrintPixel(x, y);
  SRect32 a{0, 0, 0, 0};
  GetPrintArea(a);
  double bw = 0, bh = 0;
  auto perInch = [&](double ppi) {
    bw = std::floor(x * double(picture.cx) / ppi + 0.5);
    bh = std::floor(y * double(picture.cy) / ppi + 0.5);
  };
  switch (mode) {
    case 0:
    case 5: perInch(100); break;
    case 1: bw = x, bh = y; break;
    case 2: bw = 2.0 * x, bh = 2.0 * y; break;
    case 3: bw = 4.0 * x, bh = 4.0 * y; break;
    case 4: bw = 8.0 * x, bh = 8.0 * y; break;
    case 6: perInch(150); break;
    case 7: perInch(200); break;
    case 8: perInch(250); break;
    case 9: perInch(300); break;
    default: break;
  }
  bw = std::min(bw, double(W(a))), bh = std::min(bh, double(H(a)));
  bw = std::max(bw, 0.0), bh = std::max(bh, 0.0);
  const double pw = picture.cx, ph = picture.cy;
  // The cross products compare shapes without dividing: when true, the picture is relatively wider
  // than the box, so the width is fixed.
  if (pw * bh >= ph * bw) {
    return SIZE{int32_t(bw), std::max(int32_t(std::floor(ph * bw / pw + 0.5)), 1)};
  }
  return SIZE{std::max(int32_t(std::floor(bh * pw / ph + 0.5)), 1), int32_t(bh)};
}

CPrintCell CPrintProject::_NewFreeCell(long entry) {
  SIZE org{0, 0};
  m_pImageList->GetOrgSize(entry, &org);
  // New free cells use the 4-times box of mode 3.
  const SIZE s = _CalculateCellSize(org, 3);
  SRect32 r{0, 0, s.cx, s.cy};
  _AdjustPosition(r);
  CPrintCell c;
  c.cellRect = r;
  c.SetResourceIndex(int(entry), m_pImageList->GetDispSize(entry), false);
  c.DoZoom(0);
  return c;
}

// A rect that fills the area's width or height is only offset into the area. Any other rect is
// centred in the next slot of a grid of 4x-by-4y cells; after a full grid, the slots restart
// shifted down by a fifth of y. Example: area width 2400 with x=300 gives 2 columns, and slot 3
// lands in row 1, column 1.
void CPrintProject::_AdjustPosition(SRect32& rect) {
  const int32_t w = W(rect), h = H(rect);
  int x = 0, y = 0;
  GetPrintPixel(x, y);
  SRect32 a{0, 0, 0, 0};
  GetPrintArea(a);
  if (w == W(a) || h == H(a)) {
    rect = SRect32{rect.left + a.left, rect.top + a.top, rect.right + a.left, rect.bottom + a.top};
    return;
  }
  const int32_t colW = 4 * x, rowH = 4 * y;
  // The grid starts at the area's corner; whole columns and rows only.
  const int32_t cols = colW > 0 ? W(a) / colW : 0, rows = rowH > 0 ? H(a) / rowH : 0;
  if (cols <= 0 || rows <= 0) {
    rect = SRect32{a.left, a.top, a.left + w, a.top + h};
  } else {
    // _NewProject sets m_bResetSlots so the first cell after it starts at slot 0.
    if (m_bResetSlots) m_nSlot = 0, m_nShift = 0, m_bResetSlots = 0;
    if (rows * cols <= m_nSlot) {
      m_nSlot = 0;
      m_nShift += int32_t(y * 0.2);
      if (m_nShift >= W(a)) m_nShift = 0;
    }
    const int32_t row = m_nSlot / cols, col = m_nSlot % cols;
    rect.top = a.top + rowH * row + (rowH - h) / 2 + m_nShift;
    rect.left = a.left + colW * col + (colW - w) / 2;
    rect.bottom = rect.top + h, rect.right = rect.left + w;
    ++m_nSlot;
  }
  // The size is kept while the rect is moved inside the area. If the rect is larger than the area,
  // the later left and top steps win and it starts at the area's edge.
  if (rect.right > a.right) rect.left -= rect.right - a.right, rect.right = a.right;
  if (rect.bottom > a.bottom) rect.top -= rect.bottom - a.bottom, rect.bottom = a.bottom;
  if (rect.left < a.left) rect.right += a.left - rect.left, rect.left = a.left;
  if (rect.top < a.top) rect.bottom += a.top - rect.top, rect.top = a.top;
}
