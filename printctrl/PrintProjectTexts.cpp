// Texts of the project as they are drawn: text cells at their place, and
// the photo date tokens of the preview (orange, at the picture's
// bottom-right corner); printed pages carry neither.
#include <algorithm>
#include <cmath>
#include <cwctype>

#include "PictureFunctions.h"
#include "PrintPage.h"
#include "PrintProject.h"

namespace {

// The face name of a 92-byte font record: seven 32-bit values, then up to
// 32 UTF-16 units.
std::u16string FaceOf(const uint8_t (&record)[92]) {
  std::u16string face;
  for (size_t i = 28; i + 1 < sizeof record; i += 2) {
    // Each unit is read low byte first.
    const char16_t c = char16_t(record[i] | (record[i + 1] << 8));
    if (!c) break;
    face += c;
  }
  return face;
}

// The final comparison requires both strings to end together, so a prefix does not match.
bool EqualsNoCase(const WCHAR* a, const char16_t* b) {
  if (!a) return false;
  for (; *a && *b; ++a, ++b) {
    if (std::towlower(wint_t(*a)) != std::towlower(wint_t(*b))) return false;
  }
  return *a == *b;
}

}  // namespace

// Returns null for a non-text cell or missing text info. The layer is made at the vertical pixel
// value and turned only by the angle and the first flip; the unturned layer is released.
PubImage::QelLayer* CPrintProject::TextCellLayer(const CPrintCell& cell, _QELDIV scale) const {
  CMyTextInfo text;
  if (!cell.isText || !m_pImageList->GetTextInfo(cell.resIndex, text)) return nullptr;
  int x = 0, y = 0;
  GetPrintPixel(x, y);
  PubImage::QelLayer* l = Text2Layer(text, scale, y, true);
  if (!l) return nullptr;
  long angle = 0;
  int flipA = 0, flipB = 0;
  cell.GetImgState(angle, flipA, flipB);
  PubImage::QelLayer* turned = TurnTextLayer(l, angle, flipA);
  l->Release();
  return turned;
}

SIZE CPrintProject::TextCellSize(const CPrintCell& cell) const {
  SIZE s = GetOrgImgDispSize(cell.resIndex);
  long angle = 0;
  int flipA = 0, flipB = 0;
  cell.GetImgState(angle, flipA, flipB);
  // Example: at 90 or 270 degrees, 200x50 becomes 50x200.
  if (angle % 180 != 0) std::swap(s.cx, s.cy);
  return s;
}

int CPrintProject::_AddText(const CMyTextInfo& info) {
  CPrintPage* page = GetPage(m_nCurPage);
  // Adding is refused once the page already holds m_nTextCellsPerPage text cells.
  if (!m_pImageList || !page || uint32_t(page->GetTextCellsNum()) >= m_nTextCellsPerPage) return 0;
  if (!page->BeginEditText(true, nullptr)) return 0;
  page->EditText(info);
  page->EndEditText(false, nullptr);
  return 1;
}

int CPrintProject::GetIndexTemplate() const { return m_pPrintMgr ? m_pPrintMgr->IsIndexPrint() : 0; }

int CPrintProject::GetPerforated() const {
  // Requires both the template's perforated flag and a type equal to "Perforated" ignoring case.
  return !m_nParam[6] && m_pTemplate && m_pTemplate->GetPerforated() &&
                 EqualsNoCase(m_pTemplate->GetPerforatedType(), u"Perforated")
             ? 1
             : 0;
}

int CPrintProject::GetRollPaper() const { return !m_nParam[6] && m_pTemplate && m_pTemplate->GetRollPaper() ? 1 : 0; }

int CPrintProject::_GetPhotoTokenDateText(long entry, CMyTextInfo& info) const {
  if (!m_pImageList || entry < 0 || entry >= m_pImageList->GetCount()) return 0;
  info = CMyTextInfo{};
  info.text = m_pImageList->GetShotTime(entry);
  info.font.faceName = FaceOf(m_style216).c_str();
  info.font.size = m_fontSize216;
  info.font.attr[0] = 1;
  info.font.attr[5] = 0;
  info.font.attr[6] = 41727;  // orange
  info.font.attr[7] = 0;
  return 1;
}

PubImage::QelLayer* CPrintProject::GetImgTokenDateLayer(long file, _QELDIV scale, unsigned long width) const {
  if (scale.den < 1) return nullptr;
  CMyTextInfo text;
  if (!_GetPhotoTokenDateText(file, text)) return nullptr;
  int x = 0, y = 0;
  GetPrintPixel(x, y);
  // The size is width/x*2.5, clamped to 8..20. Example: width 1200 with x=300 gives 10; 6000 gives
  // 50, clamped to 20.
  if (width && x > 0) text.font.size = std::clamp(int32_t(double(width) / x * 20 * 0.125), 8, 20);
  return Text2Layer(text, scale, x, false);
}

void CPrintProject::GetDateTokenPrintOffset(long& x, long& y) const {
  int px = 0, py = 0;
  GetPrintPixel(px, py);
  // The offsets are fractions of the pixel values, truncated to whole numbers.
  x = long(px * m_dDateOffset[0]);
  y = long(py * m_dDateOffset[1]);
}
