#pragma once

// Small Cairo steps the preview's painters share.

#include <cairo.h>

#include <cstdint>

#include "qel/QelTypes.h"

namespace pvdraw {

inline void Rgb(cairo_t* cr, uint32_t rgb, double a = 1.0) {
  cairo_set_source_rgba(cr, ((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0, a);
}

// A rectangle's path, `inset` pixels inside it (0.5 puts a one-pixel line
// on the pixels' centres).
inline void Box(cairo_t* cr, const SRect32& r, double inset) {
  cairo_rectangle(cr, r.left + inset, r.top + inset, r.right - r.left - 2 * inset, r.bottom - r.top - 2 * inset);
}

// A dashed frame inside `r`: `on` pixels drawn, `off` left.
inline void DashedBox(cairo_t* cr, const SRect32& r, double on, double off, uint32_t rgb, double width = 1) {
  const double dash[] = {on, off};
  cairo_set_dash(cr, dash, 2, 0);
  cairo_set_line_width(cr, width);
  Rgb(cr, rgb);
  Box(cr, r, width / 2);
  cairo_stroke(cr);
  cairo_set_dash(cr, nullptr, 0, 0);
}

// The whole of `surface` scaled into `r`.
inline void PaintScaled(cairo_t* cr, cairo_surface_t* surface, const SRect32& r) {
  cairo_save(cr);
  cairo_translate(cr, r.left, r.top);
  cairo_scale(cr, double(r.right - r.left) / cairo_image_surface_get_width(surface),
              double(r.bottom - r.top) / cairo_image_surface_get_height(surface));
  cairo_set_source_surface(cr, surface, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_restore(cr);
}

}  // namespace pvdraw
