// Drawing the preview: the page comes from the renderer that prints it, at
// the size shown; over it the print area, empty and excluded cells, the
// frames while the pointer is over the paper, the cut and crop lines, date
// tokens, attention marks and the feedback of a drag, in the suite's dark
// style; the rulers last.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "PictureFunctions.h"
#include "PictureHandles.h"
#include "PrintPage.h"
#include "PreviewDrawing.h"
#include "PrintPreview.h"
#include "PrintProject.h"
#include "img/Operations.h"
#include "img/Tint.h"

namespace {

using pvdraw::Box;
using pvdraw::Rgb;

// Above this the page is drawn smaller and scaled up on the screen: the
// largest zoom of a big paper would otherwise hold hundreds of megabytes.
constexpr int32_t kMaxRender = 3000;
constexpr uint32_t kAccent = 0x3584e4;

bool Empty(const SRect32& r) { return r.right <= r.left || r.bottom <= r.top; }

cairo_surface_t* ToSurface(const img::Bitmap& b, const img::Plane* alpha = nullptr) {
  const bool a = alpha && !alpha->empty() && alpha->width() == b.width() && alpha->height() == b.height();
  cairo_surface_t* s = cairo_image_surface_create(a ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, b.width(), b.height());
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  cairo_surface_flush(s);
  uint8_t* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int32_t y = 0; y < b.height(); ++y) {
    const uint8_t* p = b.row(y);
    const uint8_t* m = a ? alpha->row(y) : nullptr;
    auto* o = reinterpret_cast<uint32_t*>(data + size_t(y) * size_t(stride));
    for (int32_t x = 0; x < b.width(); ++x) {
      const uint32_t k = m ? m[x] : 255;
      auto pre = [&](uint8_t v) { return uint32_t((v * k + 127) / 255); };
      o[x] = (k << 24) | (pre(p[3 * x + 2]) << 16) | (pre(p[3 * x + 1]) << 8) | pre(p[3 * x]);
    }
  }
  cairo_surface_mark_dirty(s);
  return s;
}

// The attention mark: an amber disc with an exclamation mark, ringed dark
// and then white so that it reads on any photo, a yellow one too.
void Attention(cairo_t* cr, double cx, double cy) {
  Rgb(cr, 0xffffff);
  cairo_arc(cr, cx, cy, CPrintPreview::kAttentionRadius, 0, 2 * M_PI);
  cairo_fill(cr);
  Rgb(cr, 0x241f31);
  cairo_arc(cr, cx, cy, CPrintPreview::kAttentionRadius - 1.5, 0, 2 * M_PI);
  cairo_fill(cr);
  Rgb(cr, 0xf5c211);
  cairo_arc(cr, cx, cy, CPrintPreview::kAttentionRadius - 3, 0, 2 * M_PI);
  cairo_fill(cr);
  Rgb(cr, 0x241f31);
  cairo_set_line_width(cr, 2.2);
  cairo_move_to(cr, cx, cy - 4.5);
  cairo_line_to(cr, cx, cy + 1);
  cairo_stroke(cr);
  cairo_arc(cr, cx, cy + 4, 1.3, 0, 2 * M_PI);
  cairo_fill(cr);
}

}  // namespace

void CPrintPreview::ClearRendering() {
  if (m_pSurface) cairo_surface_destroy(m_pSurface);
  m_pSurface = nullptr;
  for (auto& t : m_tokens) cairo_surface_destroy(t.second);
  m_tokens.clear();
  m_bDirty = true;
}

bool CPrintPreview::Render() {
  ClearRendering();
  m_bDirty = false;
  if (!m_pPage || m_szShown.cx < 1 || m_szShown.cy < 1) return false;
  SIZE size = m_szShown;
  const int32_t longer = std::max(size.cx, size.cy);
  if (longer > kMaxRender) {
    size.cx = std::max(int32_t(int64_t(size.cx) * kMaxRender / longer), 1);
    size.cy = std::max(int32_t(int64_t(size.cy) * kMaxRender / longer), 1);
  }
  // A drag in progress shows its cell as it will be: the picture panned, or
  // the cell lifted off the page. The change lasts only for this drawing.
  CPrintCell* c = m_pPage->GetCell(m_drag.cell());
  const bool pan = c && m_drag.kind() == CPreviewDrag::kPan;
  const bool lift = c && m_drag.kind() == CPreviewDrag::kFree;
  SRect32 keptPic{0, 0, 0, 0};
  bool keptExcluded = false;
  if (pan) keptPic = c->picRect, c->picRect = m_drag.picRect();
  if (lift) keptExcluded = c->excluded, c->excluded = true;
  PubImage::QelPicture* pic = m_pPage->GetPagePic(size, false, true, nullptr, nullptr);
  if (pan) c->picRect = keptPic;
  if (lift) c->excluded = keptExcluded;
  qel::Picture* p = pichandle::Pict(pic);
  if (p) m_pSurface = ToSurface(p->Flatten());
  if (pic) pic->Release();

  // Date tokens of an index page: each picture's shooting time.
  if (m_pProject && m_pProject->GetBParam(18) && m_pProject->GetIndexTemplate() && m_szPaper.cx > 0) {
    for (long i = 0; i < m_pPage->GetCellCount(); ++i) {
      if (!IsPictureCell(i)) continue;
      SRect32 show;
      m_pPage->GetCell(i)->GetPicShowRect(show);
      const unsigned long side = unsigned(std::max(show.right - show.left, show.bottom - show.top));
      PubImage::QelLayer* l =
          m_pProject->GetImgTokenDateLayer(m_pPage->GetCell(i)->resIndex, _QELDIV{m_szShown.cx, m_szPaper.cx}, side);
      qel::Layer* t = pichandle::Lyr(l);
      cairo_surface_t* s = t ? ToSurface(t->Pixels(), &t->Mask()) : nullptr;
      if (s) m_tokens.emplace_back(i, s);
      if (l) l->Release();
    }
  }
  return m_pSurface != nullptr;
}

void CPrintPreview::Paint(cairo_t* cr) {
  if (!m_pView || !m_pPage) {
    PaintRulers(cr);
    return;
  }
  if (m_bDirty) Render();
  const SRect32 paper = PaperRect();
  cairo_save(cr);
  Box(cr, m_rcContent, 0);
  cairo_clip(cr);
  if (!Empty(paper)) {
    // Paper with a soft shadow.
    Rgb(cr, 0x000000, 0.45);
    cairo_rectangle(cr, paper.left + 3, paper.top + 4, paper.right - paper.left, paper.bottom - paper.top);
    cairo_fill(cr);
    Rgb(cr, 0xffffff);
    Box(cr, paper, 0);
    cairo_fill(cr);
    if (m_pSurface) {
      const int sw = cairo_image_surface_get_width(m_pSurface), sh = cairo_image_surface_get_height(m_pSurface);
      cairo_save(cr);
      Box(cr, paper, 0);
      cairo_clip(cr);
      cairo_translate(cr, paper.left, paper.top);
      cairo_scale(cr, double(paper.right - paper.left) / sw, double(paper.bottom - paper.top) / sh);
      cairo_set_source_surface(cr, m_pSurface, 0, 0);
      cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
      cairo_paint(cr);
      cairo_restore(cr);
    }
    PaintPanFog(cr);

    // The printable area: a fine dashed line where the printer stops.
    SRect32 area{0, 0, 0, 0};
    if (m_pProject && m_pProject->GetPrintArea(area) && !Empty(area)) {
      int32_t dx = 0, dy = 0;
      m_pProject->GetPrinterMargin(&dx, &dy);
      const SRect32 a = PageToWindow(SRect32{area.left - dx, area.top - dy, area.right - dx, area.bottom - dy});
      if (a.left > paper.left || a.top > paper.top || a.right < paper.right || a.bottom < paper.bottom) {
        pvdraw::DashedBox(cr, a, 4, 3, 0x9a9aa2);
      }
    }

    for (long i = 0; i < m_pPage->GetCellCount(); ++i) {
      const CPrintCell* c = m_pPage->GetCell(i);
      const SRect32 r = CellRect(i);
      if (Empty(r)) continue;
      if (!c->isText && c->resIndex < 0) {
        // An empty cell waits for a picture.
        Rgb(cr, 0xe8e8ec);
        Box(cr, r, 0);
        cairo_fill(cr);
        pvdraw::DashedBox(cr, r, 5, 4, 0xa0a0a8);
      } else if (c->excluded && !(m_drag.kind() == CPreviewDrag::kFree && m_drag.cell() == i)) {
        // Left out of printing: the cell is hatched over, lighter while
        // the pointer is over the paper.
        cairo_save(cr);
        Box(cr, r, 0);
        cairo_clip(cr);
        Rgb(cr, 0xf0f0f2, m_bFramesShown ? 0.59 : 0.85);
        cairo_paint(cr);
        Rgb(cr, 0xb0b0b8);
        cairo_set_line_width(cr, 1);
        for (int32_t d = -(r.bottom - r.top); d < r.right - r.left; d += 10) {
          cairo_move_to(cr, r.left + d, r.bottom);
          cairo_line_to(cr, r.left + d + (r.bottom - r.top), r.top);
        }
        cairo_stroke(cr);
        cairo_restore(cr);
      }
      if (const std::optional<POINT> at = AttentionAt(i)) Attention(cr, at->x, at->y);
    }
    PaintLines(cr);
    PaintDateTokens(cr);
    PaintFrames(cr);
    PaintFocusRing(cr);

    // A swap shows where the picture would land.
    if ((m_drag.kind() == CPreviewDrag::kSwap || m_drag.kind() == CPreviewDrag::kPan) && m_drag.target() >= 0) {
      const SRect32 t = CellRect(m_drag.target());
      Rgb(cr, kAccent, 0.25);
      Box(cr, t, 0);
      cairo_fill(cr);
      pvdraw::DashedBox(cr, t, 6, 4, kAccent, 2);
    }
  }
  cairo_restore(cr);
  PaintRulers(cr);
}

// Frames: while the pointer is over the paper (or always, by setting 22)
// every cell of a template page is outlined and the selected one stands
// out; on a free page only a selected text is. The selected picture of a
// free page always has its border with the corner handles to resize it.
void CPrintPreview::PaintFrames(cairo_t* cr) {
  const CPrintCell* active = m_pPage->GetCell(m_nActiveCell);
  const bool hover = m_bInteractive && (m_bFramesShown || m_pProject->GetBParam(22) || m_pPage->IsEditingText());
  const bool free = m_pPage->IsFreeLayout();
  // A text over a photo stays readable: no other cell's frame crosses it.
  const auto besideTexts = [&](long cell) {
    cairo_save(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    Box(cr, m_rcContent, 0);
    for (long t = 0; t < m_pPage->GetCellCount(); ++t) {
      const SRect32 tr = CellRect(t);
      if (t != cell && m_pPage->IsTextCell(t) && !Empty(tr)) Box(cr, tr, 0);
    }
    cairo_clip(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  };
  if (hover) {
    for (long i = 0; i < m_pPage->GetCellCount(); ++i) {
      const CPrintCell* c = m_pPage->GetCell(i);
      const SRect32 r = CellRect(i);
      if (Empty(r) || i == m_nActiveCell || free) continue;
      if (!c->isText && c->resIndex < 0) continue;  // an empty cell has its own outline
      besideTexts(i);
      Rgb(cr, kAccent, 0.9);
      cairo_set_line_width(cr, 1);
      Box(cr, r, 0.5);
      cairo_stroke(cr);
      cairo_restore(cr);
    }
    if (active && (!free || active->isText)) {
      besideTexts(m_nActiveCell);
      Rgb(cr, kAccent);
      cairo_set_line_width(cr, 3);
      Box(cr, CellRect(m_nActiveCell), 1.5);
      cairo_stroke(cr);
      cairo_restore(cr);
    }
  }
  if (active && free && !active->isText && active->resIndex >= 0 && m_bInteractive) {
    SRect32 r = m_drag.kind() == CPreviewDrag::kFree ? m_drag.rect() : CellRect(m_nActiveCell);
    Rgb(cr, kAccent);
    cairo_set_line_width(cr, 1);
    Box(cr, r, 0.5);
    cairo_stroke(cr);
    for (POINT c : {POINT{r.left, r.top}, POINT{r.right, r.top}, POINT{r.left, r.bottom}, POINT{r.right, r.bottom}}) {
      Rgb(cr, 0xffffff);
      cairo_rectangle(cr, c.x - 4.5, c.y - 4.5, 9, 9);
      cairo_fill_preserve(cr);
      Rgb(cr, kAccent);
      cairo_set_line_width(cr, 1.5);
      cairo_stroke(cr);
    }
  } else if (m_drag.kind() == CPreviewDrag::kFree && active) {
    // A text being moved.
    Rgb(cr, kAccent);
    cairo_set_line_width(cr, 3);
    Box(cr, m_drag.rect(), 1.5);
    cairo_stroke(cr);
  }
}
