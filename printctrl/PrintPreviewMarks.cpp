// Marks over the preview's page: perforations between the cells, the cuts
// of roll paper, crop marks, and the photos' date tokens.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "PictureFunctions.h"
#include "PrintPage.h"
#include "PreviewDrawing.h"
#include "PrintPreview.h"
#include "PrintProject.h"

namespace {

using pvdraw::Rgb;

// A dotted line of one pixel, as the perforation and the cut are drawn.
void Dotted(cairo_t* cr, double x0, double y0, double x1, double y1) {
  const double dash[] = {2, 2};
  cairo_set_dash(cr, dash, 2, 0);
  cairo_set_line_width(cr, 1);
  Rgb(cr, 0x77767b);
  cairo_move_to(cr, x0, y0);
  cairo_line_to(cr, x1, y1);
  cairo_stroke(cr);
  cairo_set_dash(cr, nullptr, 0, 0);
}

void SortUnique(std::vector<int32_t>& v) {
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
}

}  // namespace

// Perforations between the cells, the cuts of roll paper and crop marks.
void CPrintPreview::PaintLines(cairo_t* cr) {
  const SRect32 paper = PaperRect();
  const int32_t pw = paper.right - paper.left, ph = paper.bottom - paper.top;
  if (pw < 1 || ph < 1 || !m_pProject) return;
  std::vector<int32_t> xs, ys;
  for (long i = 0; i < m_pPage->GetCellCount(); ++i) {
    if (m_pPage->IsTextCell(i)) continue;
    const SRect32 r = CellRect(i);
    xs.push_back(r.left), xs.push_back(r.right);
    ys.push_back(r.top), ys.push_back(r.bottom);
  }
  if (m_pProject->GetPerforated() && !xs.empty()) {
    // At the template's own edges: the cells are shown grown by its zoom.
    std::vector<int32_t> px, py;
    const double z = m_pProject->GetCellZoom();
    for (long i = 0; i < m_pPage->GetCellCount(); ++i) {
      if (m_pPage->IsTextCell(i)) continue;
      SRect32 r = CellRect(i);
      if (z > 0 && z != 1.0) ZoomRect(r, 1.0 / z);
      px.push_back(r.left), px.push_back(r.right);
      py.push_back(r.top), py.push_back(r.bottom);
    }
    SortUnique(px);
    SortUnique(py);
    // Neighbouring lines alternate between the pixel at x and the one before.
    for (size_t k = 0; k < px.size(); ++k) {
      const double x = px[k] - (k % 2 ? 1 : 0) + 0.5;
      Dotted(cr, x, paper.top, x, paper.bottom);
    }
    if (px.size() > 1) {
      for (size_t k = 0; k < py.size(); ++k) {
        const double y = py[k] - (k % 2 ? 1 : 0) + 0.5;
        Dotted(cr, px.front(), y, px.back(), y);
      }
    }
  }
  if (m_pProject->GetRollPaper()) {
    // Where the roll is cut, 9 pixels inside the paper's ends.
    if (pw < ph) {
      Dotted(cr, paper.left, paper.top + 9.5, paper.right, paper.top + 9.5);
      Dotted(cr, paper.left, paper.bottom - 9.5, paper.right, paper.bottom - 9.5);
    } else {
      Dotted(cr, paper.left + 9.5, paper.top, paper.left + 9.5, paper.bottom);
      Dotted(cr, paper.right - 9.5, paper.top, paper.right - 9.5, paper.bottom);
    }
  }
  // Crop marks: one inch long, half an inch outside the outermost edges.
  double wi = 0, hi = 0;
  if (m_pProject->GetCropMark() && !xs.empty() && m_pProject->GetPaperSize(wi, hi, false, true) && wi > 0) {
    SortUnique(xs);
    SortUnique(ys);
    const double L = std::floor(pw / wi + 0.5), G = std::floor(L * 0.5 + 0.5);
    // Marks are printed on the paper: what lies beyond its edge is not shown.
    cairo_save(cr);
    pvdraw::Box(cr, paper, 0);
    cairo_clip(cr);
    Rgb(cr, 0x000000);
    cairo_set_line_width(cr, 1);
    for (int32_t x : xs) {
      cairo_move_to(cr, x + 0.5, ys.front() - G - L);
      cairo_line_to(cr, x + 0.5, ys.front() - G);
      cairo_move_to(cr, x + 0.5, ys.back() + G);
      cairo_line_to(cr, x + 0.5, ys.back() + G + L);
    }
    for (int32_t y : ys) {
      cairo_move_to(cr, xs.front() - G - L, y + 0.5);
      cairo_line_to(cr, xs.front() - G, y + 0.5);
      cairo_move_to(cr, xs.back() + G, y + 0.5);
      cairo_line_to(cr, xs.back() + G + L, y + 0.5);
    }
    cairo_stroke(cr);
    cairo_restore(cr);
  }
}

// Each date token at its picture's bottom-right corner, 0.05 inch in.
void CPrintPreview::PaintDateTokens(cairo_t* cr) {
  if (m_tokens.empty() || m_szPaper.cx < 1) return;
  long ox = 0, oy = 0;
  m_pProject->GetDateTokenPrintOffset(ox, oy);
  ox = ox * m_szShown.cx / m_szPaper.cx, oy = oy * m_szShown.cx / m_szPaper.cx;
  double wi = 0, hi = 0;
  m_pProject->GetPaperSize(wi, hi, false, true);
  int px = 0, py = 0;
  m_pProject->GetPrintPixel(px, py);
  for (const auto& [cell, surface] : m_tokens) {
    const CPrintCell* c = m_pPage->GetCell(cell);
    if (!c) continue;
    SRect32 v = PictureRect(cell);
    v.right -= ox, v.bottom -= oy;
    if (v.right <= v.left) v.left = v.right - 1;
    if (v.bottom <= v.top) v.top = v.bottom - 1;
    SRect32 cr32 = CellRect(cell);
    if (c->zoom > 1.0 && m_pProject->GetPerforated()) {
      SRect32 b = cr32;
      ZoomRect(b, 1.0 / c->zoom);
      HoldDispRect(&v, &b);
    }
    // A bordered cell keeps the token off its white border.
    const bool bordered = m_pProject->GetBParam(16) && !m_pProject->GetBParam(6) && px > 0 && py > 0 &&
                          (c->cellRect.right - c->cellRect.left) / double(px) >= 1.51 &&
                          (c->cellRect.bottom - c->cellRect.top) / double(py) >= 1.51;
    if (bordered && wi > 0.01) {
      const int32_t t = int32_t(m_szShown.cx * 0.2 / wi);
      SRect32 b{cr32.left + t, cr32.top + t, cr32.right - t, cr32.bottom - t};
      if (b.right > b.left && b.bottom > b.top) HoldDispRect(&v, &b);
    }
    const int tw = cairo_image_surface_get_width(surface), th = cairo_image_surface_get_height(surface);
    cairo_set_source_surface(cr, surface, v.right - tw, v.bottom - th);
    cairo_paint(cr);
  }
}
