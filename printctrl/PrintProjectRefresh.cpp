// Rebuilding the pages from the image list: after a template change the
// pictures go back in the order of the old cells with their turns, flips,
// zoom and pan; otherwise every copy of every picture fills the empty cells;
// in free layout each copy gets a cell of its own.
#include <algorithm>
#include <cmath>

#include "PictureFunctions.h"
#include "PrintPage.h"
#include "PrintProject.h"

namespace {
// Upper bound on the number of pages the record-driven rebuild makes: once the project holds this
// many pages, the loop stops even if records remain.
constexpr long kMaxPages = 65534;
}

// Returns 0 when firstFile is past the end of the image list, or when neither free layout
// (m_nParam[6]) nor a template is available. Otherwise it places the pictures, puts back the texts
// that were set aside, ensures at least one page exists and a valid current page is chosen, and
// returns 1.
int CPrintProject::_RefreshImg(int firstFile, long currentPage, std::vector<CTmpCellInfo>* records) {
  // The early return comes before m_bBusy is set, so it leaves the flag unchanged. A firstFile
  // equal to the count passes this check, and the loops below then place nothing.
  if (firstFile > m_pImageList->GetCount() || (!m_nParam[6] && !m_pTemplate)) return 0;
  // While this is set, _PageBinAdded gives each new page an empty strip entry; the real thumbnails
  // are made in the pass after m_bBusy is cleared.
  m_bBusy = true;
  firstFile = std::max(firstFile, 0);

  // A template with no cells places no pictures, but the texts and the current page are still
  // handled below.
  if (!m_nParam[6] && m_pTemplate->GetCellCount() > 0) {
    if (records && !records->empty()) {
      // Files already turned at list level, so that turn happens once per picture even when the
      // same file sits in several cells.
      std::vector<long> met;
      size_t next = 0;
      while (next < records->size() && long(m_pages.size()) < kMaxPages) {
        auto* page = new CPrintPage(this, 0);
        page->SetTemplate(m_pTemplate);
        bool filled = false;
        // next advances for every cell, including skipped ones, so a vanished picture leaves its
        // cell empty instead of shifting later pictures forward. Example with a 2-cell template
        // and records A, gone, B: page 1 holds A in cell 0 with cell 1 empty, and page 2 holds B
        // in cell 0.
        for (long ci = 0; ci < page->GetCellCount() && next < records->size(); ++ci, ++next) {
          const CTmpCellInfo& r = (*records)[next];
          const long file = r.picIndex < 0 ? -1 : m_pImageList->_FindFile(r.fileName.c_str(), r.picIndex);
          if (file < 0 || m_pImageList->IsNodeEmpty(file)) continue;
          CPrintCell* c = page->GetCell(unsigned(ci));
          // The index is set again after the list-level turn below, because the turn can change
          // the display size.
          c->SetResourceIndex(int(file), m_pImageList->GetDispSize(file), false);
          if (m_nParam[21]) {
            if (!m_nParam[30] && std::find(met.begin(), met.end(), file) == met.end()) {
              met.push_back(file);
              if (!m_nParam[27]) {
                m_pImageList->DoAutoRotate(file, c->cellRect.right - c->cellRect.left,
                                           c->cellRect.bottom - c->cellRect.top);
                c->SetResourceIndex(int(file), m_pImageList->GetDispSize(file), false);
              }
            }
            // Every cell holding the file is turned to the picture's display angle, not just the
            // first one.
            c->DoAutoRotate(m_pImageList->GetOrgDispPiclAngle(file));
          }
          // The record's kept edits are applied last, after placement and turning.
          _GiveKeptEdits(*c, r);
          filled = true;
        }
        // A page whose records all failed is freed instead of appended, so vanished pictures do
        // not produce blank pages.
        if (filled) _AppendPage(page);
        else delete page;
      }
    } else {
      bool firstCopy = true;
      for (long f = firstFile; f < m_pImageList->GetCount(); ++f) {
        if (!m_pImageList->IsPic(f)) continue;
        firstCopy = true;
        for (int32_t k = 0; k < m_pImageList->GetCopies(f); ++k) {
          long page = -1, cell = -1;
          // When no empty cell is found, that copy is skipped without being placed.
          _GetFirstEmptyCell(page, cell, true, true);
          CPrintPage* p = GetPage(page);
          if (!p || cell < 0) continue;
          CPrintCell* c = p->GetCell(unsigned(cell));
          // The list-level turn fits only the first copy's cell; later copies reuse the result.
          if (firstCopy && m_nParam[21] && !m_nParam[27] && !m_nParam[30]) {
            m_pImageList->DoAutoRotate(f, c->cellRect.right - c->cellRect.left, c->cellRect.bottom - c->cellRect.top);
          }
          firstCopy = false;
          c->SetResourceIndex(int(f), m_pImageList->GetDispSize(f), false);
          if (m_nParam[21]) c->DoAutoRotate(m_pImageList->GetOrgDispPiclAngle(f));
          if (m_nParam[0]) c->DoAutoCrop(true);
          else c->DoZoom(0);
        }
      }
    }
  } else if (m_nParam[6]) {
    if (m_pages.empty()) CreateNewPage();
    if (m_pages.empty()) {
      m_bBusy = false;
      return 0;
    }
    CPrintPage* page = m_pages[0];
    for (long f = firstFile; f < m_pImageList->GetCount(); ++f) {
      if (!m_pImageList->IsPic(f)) continue;
      const int32_t copies = m_pImageList->GetCopies(f);
      for (int32_t k = 0; k < copies; ++k) {
        CPrintCell c = _NewFreeCell(f);
        // When a copy cannot be added, the picture's copy count is cut to the copies already
        // placed. Example: 5 copies, with the 4th (k=3) refused, leaves the count at 3.
        if (!page->DoAddCell(0, &c, true, false)) {
          m_pImageList->SetCopies(f, k);
          break;
        }
      }
    }
  }

  // The texts set aside go back, on the pages they came from.
  if (_TextInTmp()) {
    if (m_pages.empty()) CreateNewPage();
    int px = 0, py = 0;
    GetPrintPixel(px, py);
    // Rects are scaled by the ratio of new to old horizontal pixel values. Example: old 300 and
    // new 600 give 2.0, so left 10 and right 50 become 20 and 100.
    const double scale = m_lastPixelX > 0 && px > 0 ? double(px) / m_lastPixelX : 1.0;
    for (long pi = long(m_tmpPageTexts.size()) - 1; pi >= 0; --pi) {
      // Texts from pages that no longer exist go onto the last page. Example: texts kept from page
      // index 4 when only 2 pages remain land on page index 1.
      CPrintPage* p = GetPage(std::min(pi, long(m_pages.size()) - 1));
      // Each kept text cell's list node sits at the same position in the parallel node list.
      auto node = m_tmpPageTextNodes[size_t(pi)].begin();
      for (CPrintCell& kept : m_tmpPageTexts[size_t(pi)]) {
        const long res = m_pImageList->AppendNode(*node++);
        const long at = res >= 0 && p ? p->DoAddText(res) : -1;
        if (at < 0) continue;
        CPrintCell* c = p->GetCell(unsigned(at));
        long angle;
        int fa, fb;
        // Only the first flip flag and the angle are restored, with the flip applied before the
        // turn.
        kept.GetImgState(angle, fa, fb);
        if (fa) c->DoFlip(true);
        if (angle) c->DoRotate(angle);
        auto s = [&](int32_t v) { return int32_t(std::floor(v * scale + 0.5)); };
        SRect32 r{s(kept.cellRect.left), s(kept.cellRect.top), s(kept.cellRect.right), s(kept.cellRect.bottom)};
        p->LimitCellRect(r);
        c->cellRect = r;
      }
      m_tmpPageTexts[size_t(pi)].clear();
      m_tmpPageTextNodes[size_t(pi)].clear();
    }
  }
  // The flag is cleared before the thumbnail pass so that the strip pictures are made with the
  // pages already filled.
  m_bBusy = false;
  // Pages made before their cells were filled: the strip's pictures of them
  // are made again.
  if (m_pPageBin)
    for (long i = 0; i < long(m_pages.size()); ++i) _PageThumbChanged(i);

  if (m_pages.empty()) CreateNewPage();
  // An out-of-range current page falls back to 0. Example: 7 with 3 pages gives 0.
  m_nCurPage = m_pages.empty() ? -1 : (currentPage < 0 || currentPage >= long(m_pages.size()) ? 0 : currentPage);
  _PostMessage(PRTC_PAGES, 0);
  if (m_pPreview && m_nCurPage >= 0 && m_nParam[30]) {
    // Pictures loaded when shown: only the page on screen keeps its own.
    for (long p = m_nCurPage - 1; p >= 0; --p) _FreePagePic(p);
    for (long p = m_nCurPage + 1; p < long(m_pages.size()); ++p) _FreePagePic(p);
  }
  UpdateActionBtnState();
  SetNeedSave(1);
  return 1;
}
