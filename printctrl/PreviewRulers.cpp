// The rulers along the top and the left of the preview (setting 4): inches
// or centimetres by setting 5, 0 at the paper's edge, ticks as fine as the
// zoom allows and numbers far enough apart to read; they move with the
// paper when it scrolls.
#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <cstdio>

#include "PreviewView.h"
#include "PreviewDrawing.h"
#include "PrintPreview.h"
#include "PrintProject.h"

namespace {

using pvdraw::Rgb;

constexpr double kMinTick = 5;     // pixels between the finest ticks
constexpr double kMinLabel = 38;   // pixels between numbered ticks

void Label(cairo_t* cr, PangoLayout* layout, const char* text, double x, double y, bool vertical) {
  pango_layout_set_text(layout, text, -1);
  cairo_save(cr);
  cairo_translate(cr, x, y);
  if (vertical) cairo_rotate(cr, -M_PI / 2);
  cairo_move_to(cr, 0, 0);
  pango_cairo_show_layout(cr, layout);
  cairo_restore(cr);
}

// One ruler: `from` .. `to` along it (window pixels), the paper's edge at
// `origin`, `unit` pixels a unit, the band across from `a` to `b`.
void Ruler(cairo_t* cr, PangoLayout* layout, bool vertical, double from, double to, double origin, double unit,
           bool inch, double a, double b) {
  // The finest ticks: halves down to sixteenths of an inch, millimetres.
  int parts = 1;
  const int steps[] = {2, 4, 8, 16};
  if (inch) {
    for (int s : steps) {
      if (unit / s >= kMinTick) parts = s;
    }
  } else {
    if (unit / 2 >= kMinTick) parts = 2;
    if (unit / 10 >= kMinTick) parts = 10;
  }
  // Numbers every 1, 2, 5, 10, 20 ... units.
  int every = 1;
  const int seq[] = {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000};
  for (int s : seq) {
    every = s;
    if (s * unit >= kMinLabel) break;
  }
  const double tick = unit / parts;
  const long first = long(std::floor((from - origin) / tick)), last = long(std::ceil((to - origin) / tick));
  const double depth = b - a;
  Rgb(cr, 0x9a9996);
  cairo_set_line_width(cr, 1);
  for (long i = first; i <= last; ++i) {
    const double at = std::floor(origin + i * tick) + 0.5;
    if (at < from || at > to) continue;
    double len;
    if (i % (long(parts) * every) == 0) len = depth;
    else if (i % parts == 0) len = depth * 0.5;
    else if (parts % 2 == 0 && i % (parts / 2) == 0) len = depth * 0.35;
    else len = depth * 0.2;
    if (vertical) {
      cairo_move_to(cr, b - len, at);
      cairo_line_to(cr, b, at);
    } else {
      cairo_move_to(cr, at, b - len);
      cairo_line_to(cr, at, b);
    }
  }
  cairo_stroke(cr);
  Rgb(cr, 0xdeddda);
  for (long i = first; i <= last; ++i) {
    if (i % (long(parts) * every) != 0) continue;
    const double at = std::floor(origin + i * tick);
    char text[16];
    std::snprintf(text, sizeof text, "%ld", i / parts);
    if (vertical) Label(cr, layout, text, a + 2, at - 2, true);
    else Label(cr, layout, text, at + 3, a + 1, false);
  }
}

}  // namespace

void CPrintPreview::PaintRulers(cairo_t* cr) {
  if (!m_bRulers || !m_pView) return;
  const SRect32 view = m_pView->Bounds();
  const SRect32& c = m_rcContent;
  cairo_save(cr);
  // The bands and the corner between them.
  Rgb(cr, 0x303034);
  cairo_rectangle(cr, view.left, view.top, view.right - view.left, c.top - view.top);
  cairo_rectangle(cr, view.left, c.top, c.left - view.left, view.bottom - c.top);
  cairo_fill(cr);
  Rgb(cr, 0x000000, 0.35);
  cairo_set_line_width(cr, 1);
  cairo_move_to(cr, view.left, c.top - 0.5);
  cairo_line_to(cr, view.right, c.top - 0.5);
  cairo_move_to(cr, c.left - 0.5, c.top);
  cairo_line_to(cr, c.left - 0.5, view.bottom);
  cairo_stroke(cr);

  const SRect32 paper = PaperRect();
  double wi = 0, hi = 0;
  const bool inch = !m_pProject || m_pProject->GetBParam(5) == 1;
  if (m_pProject && paper.right > paper.left && m_pProject->GetPaperSize(wi, hi, false, true) && wi > 0 && hi > 0) {
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string("Sans 7");
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    const double ux = (paper.right - paper.left) / wi * (inch ? 1.0 : 1 / 2.54);
    const double uy = (paper.bottom - paper.top) / hi * (inch ? 1.0 : 1 / 2.54);
    cairo_save(cr);
    cairo_rectangle(cr, c.left, view.top, c.right - c.left, c.top - view.top);
    cairo_clip(cr);
    Ruler(cr, layout, false, c.left, c.right, paper.left, ux, inch, view.top, c.top - 1);
    cairo_restore(cr);
    cairo_save(cr);
    cairo_rectangle(cr, view.left, c.top, c.left - view.left, c.bottom - c.top);
    cairo_clip(cr);
    Ruler(cr, layout, true, c.top, c.bottom, paper.top, uy, inch, view.left, c.left - 1);
    cairo_restore(cr);
    // The unit in the corner.
    Rgb(cr, 0xdeddda, 0.7);
    pango_layout_set_text(layout, inch ? "in" : "cm", -1);
    int tw = 0, th = 0;
    pango_layout_get_pixel_size(layout, &tw, &th);
    cairo_move_to(cr, view.left + (c.left - view.left - tw) / 2.0, view.top + (c.top - view.top - th) / 2.0);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
  }
  cairo_restore(cr);
}
