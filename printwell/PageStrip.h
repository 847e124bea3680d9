#pragma once
// The strip of pages under the preview: the control's own page strip (its
// command 1 binds the album "albm_Pages" to it), the buttons that scroll it
// ("butn_PagePrev", "butn_PageNext", enabled as the control's notification
// 2117 says) and the page number ("view_PageNum").
#include <cstdint>
#include <functional>

#include "qel/QelElement.h"

class CPageStrip {
 public:
  using CommandFn = std::function<intptr_t(uint32_t, intptr_t, const void*)>;
  // Strip button-state bits.
  static constexpr uint32_t kCanScrollLeft = 2, kCanScrollRight = 4;

  CPageStrip(qel::Element* root, CommandFn command);
  // The control's pages changed (notification 2114, or a rebuild held it
  // back): the page number again.
  void Refresh();
  // Notification 2117.
  void OnButtons(uint32_t bits);
  // -1 left, 1 right (the control's strip actions 23 and 24).
  void Scroll(int32_t step);
  int32_t Pages() const { return m_nPages; }
  int32_t Current() const { return m_nCurrent; }  // 0-based; -1 when none

 private:
  CommandFn m_command;
  qel::Element* m_pPrev = nullptr;
  qel::Element* m_pNext = nullptr;
  qel::Element* m_pNumber = nullptr;
  int32_t m_nPages = 0;
  int32_t m_nCurrent = -1;
};
