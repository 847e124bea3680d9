// While a zoomed picture is panned inside its cell, the rest of the picture
// shows dimmed around the cell (setting 15), so the user sees what the pan
// can bring in; the part inside the cell stays as it prints.
#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "PictureHandles.h"
#include "PrintPage.h"
#include "PreviewDrawing.h"
#include "PrintPreview.h"
#include "PrintProject.h"
#include "img/Operations.h"
#include "img/Tint.h"

namespace {

// The dimmed picture is kept at most this large; cairo scales it up.
constexpr int32_t kMaxFog = 2048;

int32_t Round(double x) { return int32_t(std::floor(x + 0.5)); }

}  // namespace

void CPrintPreview::ClearPanFog() {
  if (m_pFog) cairo_surface_destroy(m_pFog);
  m_pFog = nullptr;
}

void CPrintPreview::MakePanFog() {
  ClearPanFog();
  const CPrintCell* c = m_pPage ? m_pPage->GetCell(m_drag.cell()) : nullptr;
  if (!c || !m_pProject || !m_pProject->GetBParam(15) || c->picWidth < 1 || c->picHeight < 1) return;
  // A picture that already covers the whole print area has nothing around it.
  SRect32 show, area{0, 0, 0, 0};
  c->GetPicShowRect(show);
  if (m_pProject->GetPrintArea(area)) {
    int32_t dx = 0, dy = 0;
    m_pProject->GetPrinterMargin(&dx, &dy);
    if (show.left + dx <= area.left && show.top + dy <= area.top && show.right + dx >= area.right &&
        show.bottom + dy >= area.bottom) {
      return;
    }
  }
  PubImage::QelPicture* pic = m_pPage->_GetCellPic(m_drag.cell(), 1);  // turned and flipped as shown
  qel::Picture* p = pichandle::Pict(pic);
  img::Bitmap px = p ? p->Flatten() : img::Bitmap();
  if (pic) pic->Release();
  if (px.empty()) return;
  // At most the size the whole picture is shown at.
  const SRect32 s = PictureRect(m_drag.cell());
  const SRect32 part = c->picRect;
  const double k = part.right > part.left ? double(s.right - s.left) / (part.right - part.left) : 0;
  int32_t w = std::clamp(Round(c->picWidth * k), 1, kMaxFog), h = std::clamp(Round(c->picHeight * k), 1, kMaxFog);
  if (w < px.width() && h < px.height()) px = img::Resample(px, w, h);
  if (px.empty()) return;
  img::WashTowardWhite(px);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, px.width(), px.height());
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return;
  }
  cairo_surface_flush(surface);
  uint8_t* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int32_t y = 0; y < px.height(); ++y) {
    const uint8_t* in = px.row(y);
    auto* out = reinterpret_cast<uint32_t*>(data + size_t(y) * size_t(stride));
    for (int32_t x = 0; x < px.width(); ++x)
      out[x] = (uint32_t(in[3 * x + 2]) << 16) | (uint32_t(in[3 * x + 1]) << 8) | in[3 * x];
  }
  cairo_surface_mark_dirty(surface);
  m_pFog = surface;
}

void CPrintPreview::PaintPanFog(cairo_t* cr) {
  if (!m_pFog || m_drag.kind() != CPreviewDrag::kPan || !m_pSurface) return;
  const CPrintCell* c = m_pPage->GetCell(m_drag.cell());
  const SRect32 part = m_drag.picRect();
  if (!c || part.right <= part.left || part.bottom <= part.top) return;
  // The whole picture where the part shown now puts it.
  SRect32 show;
  c->GetPicShowRect(show);
  const double kx = double(show.right - show.left) / (part.right - part.left);
  const double ky = double(show.bottom - show.top) / (part.bottom - part.top);
  const SRect32 whole = PageToWindow(SRect32{Round(show.left - part.left * kx), Round(show.top - part.top * ky),
                                             Round(show.left + (c->picWidth - part.left) * kx),
                                             Round(show.top + (c->picHeight - part.top) * ky)});
  const SRect32 paper = PaperRect(), cell = PictureRect(m_drag.cell());
  if (whole.right <= whole.left || whole.bottom <= whole.top) return;
  cairo_save(cr);
  cairo_rectangle(cr, paper.left, paper.top, paper.right - paper.left, paper.bottom - paper.top);
  cairo_clip(cr);
  pvdraw::PaintScaled(cr, m_pFog, whole);
  // The cell itself over it, as it prints.
  cairo_rectangle(cr, cell.left, cell.top, cell.right - cell.left, cell.bottom - cell.top);
  cairo_clip(cr);
  pvdraw::PaintScaled(cr, m_pSurface, paper);
  cairo_restore(cr);
}
