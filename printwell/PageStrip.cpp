/*
 * Keeps the page strip's scroll buttons and page number in step with the print control, speaking
 * to it only through the command callback given at construction. The constructor finds the
 * elements by name, binds the strip panel to the album when both exist, and starts both buttons
 * disabled. After that, Refresh reads the page count and current page, OnButtons follows the
 * control's bit report, and Scroll asks the control to move.
 */
#include "PageStrip.h"

#include <algorithm>

#include "PrintTexts.h"
#include "qel/QelWideText.h"

namespace {

constexpr intptr_t kScrollLeft = 23, kScrollRight = 24;

}  // namespace

CPageStrip::CPageStrip(qel::Element* root, CommandFn command) : m_command(std::move(command)) {
  if (!root) return;
  m_pPrev = root->FindByName("butn_PagePrev", true);
  m_pNext = root->FindByName("butn_PageNext", true);
  m_pNumber = root->FindByName("view_PageNum", true);
  qel::Element* panel = root->FindByName("cata_strip", true);
  qel::Element* album = root->FindByName("albm_Pages", true);
  // The panel's handle goes as the integer argument and the album's handle as the pointer
  // argument.
  if (panel && album) m_command(1, reinterpret_cast<intptr_t>(panel->Handle()), album->Handle());
  OnButtons(0);
}

void CPageStrip::Refresh() {
  int32_t current = 0;
  // The command returns the page count and writes the current page, counted from 1. With 5 pages,
  // a reported 0 gives index 0 and a reported 9 gives index 4; with no pages the index is -1.
  m_nPages = int32_t(m_command(6, 0, &current));
  m_nCurrent = m_nPages > 0 ? std::clamp(current - 1, 0, m_nPages - 1) : -1;
  if (!m_pNumber) return;
  m_pNumber->SetText(m_nCurrent >= 0
                         ? qel_format(PrintText(kTextPageOf, "dd", u"Page %d of %d").c_str(), m_nCurrent + 1, m_nPages)
                         : PrintText(kTextNoPages, "", u"No pages"));
}

void CPageStrip::OnButtons(uint32_t bits) {
  if (m_pPrev) m_pPrev->Enable((bits & kCanScrollLeft) != 0);
  if (m_pNext) m_pNext->Enable((bits & kCanScrollRight) != 0);
}

// A step of 0 scrolls right.
void CPageStrip::Scroll(int32_t step) { m_command(3, step < 0 ? kScrollLeft : kScrollRight, nullptr); }
