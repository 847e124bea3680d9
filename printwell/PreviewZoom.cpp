#include "PreviewZoom.h"

#include <cmath>

#include "qel/QelWideText.h"

namespace {

// The screen's pixels per inch as GTK counts them at scale 1.
constexpr double kScreenDpi = 96.0;
constexpr intptr_t kZoomSetting = 204;
// The preview's zoom steps run from 1/20 to 1 (a printer pixel a screen pixel).
constexpr double kSmallest = 1.0 / 20, kLargest = 1.0;

}  // namespace

CPreviewZoom::CPreviewZoom(qel::Element* root, CommandFn command, std::function<int32_t()> printerDpi)
    : m_command(std::move(command)), m_printerDpi(std::move(printerDpi)) {
  if (!root) return;
  m_pIn = root->FindByName("butn_ZoomIn", true);
  m_pOut = root->FindByName("butn_ZoomOut", true);
  m_pFit = root->FindByName("butn_ZoomFit", true);
  m_pValue = root->FindByName("view_Zoom", true);
  m_pControl = root->FindByName("prtc_Print", true);
}

bool CPreviewZoom::Go(Step step, const POINT* anchor) {
  bool changed = m_command(3, step, anchor) != 0;
  if (changed) m_bFit = step == kFit;
  // The whole page may be smaller than the smallest step: out is back to it.
  if (!changed && step == kOut && CanFitOut()) {
    changed = m_command(3, kFit, nullptr) != 0;
    m_bFit = true;
  }
  Show();
  return changed;
}

bool CPreviewZoom::CanFitOut() const { return !m_bFit && m_dFitZoom > 0 && m_dFitZoom < Zoom(); }

double CPreviewZoom::Zoom() const {
  double zoom = 0;
  return m_command(18, kZoomSetting, &zoom) == 1 ? zoom : 0.0;
}

void CPreviewZoom::Show() {
  // The fitted zoom is found as the control is laid out.
  if (m_pControl) m_pControl->LayoutNow();
  const double zoom = Zoom();
  if (m_bFit) m_dFitZoom = zoom;
  if (m_pIn) m_pIn->Enable(zoom > 0 && zoom < kLargest);
  if (m_pOut) m_pOut->Enable(zoom > kSmallest || CanFitOut());
  if (m_pFit) m_pFit->Enable(zoom > 0 && !m_bFit);
  if (!m_pValue) return;
  // One device pixel of the printer per screen pixel is zoom 1.
  const int32_t dpi = m_printerDpi ? m_printerDpi() : 0;
  const int percent = zoom > 0 && dpi > 0 ? int(std::lround(zoom * dpi / kScreenDpi * 100.0)) : 0;
  m_pValue->SetText(percent > 0 ? qel_format(u"%d%%", percent) : std::u16string());
}
