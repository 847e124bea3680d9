#pragma once
// The lines a wrapping text is broken into at a given width, laid out as the
// painter lays out a text element (its font, its size, word then character
// wrapping), so a test can see where a line breaks. On the GTK thread: the
// fonts and their shaping caches are shared with the windows' painting,
// which holds no lock on them.
#include <pango/pangocairo.h>

#include <string>
#include <vector>

#include "qel/QelPaint.h"
#include "qel/QelWideText.h"

namespace testenv {

inline std::vector<std::string> WrappedLines(const std::u16string& text, double font_px, int width) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cr = cairo_create(s);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string(qel::kDefaultFontFamily);
  pango_font_description_set_absolute_size(font, font_px * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  const std::string utf8 = QelToUTF8(text);
  pango_layout_set_text(layout, utf8.c_str(), int(utf8.size()));
  pango_layout_set_width(layout, width * PANGO_SCALE);
  pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  std::vector<std::string> lines;
  for (GSList* l = pango_layout_get_lines_readonly(layout); l; l = l->next) {
    const auto* line = static_cast<PangoLayoutLine*>(l->data);
    lines.push_back(utf8.substr(size_t(line->start_index), size_t(line->length)));
  }
  pango_font_description_free(font);
  g_object_unref(layout);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  return lines;
}

}  // namespace testenv
