#pragma once
// The preview's zoom as the dialog offers it: "butn_ZoomOut", "butn_ZoomIn"
// and "butn_ZoomFit" (the control's zoom commands, 3 with 27, 26 and 28),
// the same steps from Ctrl and the wheel or Ctrl with plus, minus and 0,
// and the zoom shown as a percentage of the paper's real size ("view_Zoom",
// from the control's setting 204). The control reports its zoom states only
// along with a selected cell, so the buttons follow the zoom itself.
#include <cstdint>
#include <functional>

#include "qel/QelElement.h"

class CPreviewZoom {
 public:
  using CommandFn = std::function<intptr_t(uint32_t, intptr_t, const void*)>;
  enum Step : int32_t { kIn = 26, kOut = 27, kFit = 28 };

  // `printerDpi`: device pixels per inch of the paper the preview shows.
  CPreviewZoom(qel::Element* root, CommandFn command, std::function<int32_t()> printerDpi);
  // True when the zoom changed; `anchor` (a window point over the paper)
  // keeps that spot of the paper under it.
  bool Go(Step step, const POINT* anchor = nullptr);
  // The page or the paper changed (the fitted zoom with them): buttons and
  // percentage follow.
  void Show();
  // The preview's zoom (setting 204); 0 when there is no preview.
  double Zoom() const;

 private:
  CommandFn m_command;
  std::function<int32_t()> m_printerDpi;
  qel::Element* m_pIn = nullptr;
  qel::Element* m_pOut = nullptr;
  qel::Element* m_pFit = nullptr;
  qel::Element* m_pValue = nullptr;
  qel::Element* m_pControl = nullptr;
  bool CanFitOut() const;

  bool m_bFit = true;  // the preview starts fitted; only these steps change it
  double m_dFitZoom = 0;  // the zoom when last seen fitted
};
