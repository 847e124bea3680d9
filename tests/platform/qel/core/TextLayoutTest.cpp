// The toolkit's text layout: a message runs in the direction of the
// program's own texts (a name in a right-to-left script at its head, set
// apart by the isolates, sits inside the sentence and does not turn it
// round, on every line of it), and a long name broken over lines gets no
// hyphen that would read as part of it.
#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <string>

#include "qel/QelPaint.h"
#include "qel/QelWideText.h"

namespace {

struct Laid {
  PangoDirection direction;  // of the name's line
  int nameX;                 // where the name's first letter is drawn
  int wordsX;                // and the sentence's first word after it
};

Laid Lay(const std::u16string& text, const std::string& name, const std::string& words) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cr = cairo_create(s);
  PangoLayout* layout = qel::CreateTextLayout(cr, 13);
  const std::string utf8 = QelToUTF8(text);
  pango_layout_set_text(layout, utf8.c_str(), int(utf8.size()));
  pango_layout_set_width(layout, 2000 * PANGO_SCALE);
  Laid laid{};
  int line = 0, x = 0;
  pango_layout_index_to_line_x(layout, int(utf8.find(name)), FALSE, &line, &x);
  laid.direction = PangoDirection(pango_layout_get_line_readonly(layout, line)->resolved_dir);
  PangoRectangle at{};
  pango_layout_index_to_pos(layout, int(utf8.find(name)), &at);
  laid.nameX = at.x;
  pango_layout_index_to_pos(layout, int(utf8.find(words)), &at);
  laid.wordsX = at.x;
  g_object_unref(layout);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  return laid;
}

TEST(TextLayout, ANameInARightToLeftScriptLeavesTheSentenceInOrder) {
  const std::u16string hebrew = u"\u05E1\u05E8\u05D8 \u05E9\u05D1\u05D5\u05E8.mov";
  const struct {
    const char* what;
    std::u16string text;
    std::string words;
  } cases[] = {
      {"at the head", u"\u201C" + QelIsolatedName(hebrew) + u"\u201D cannot be played.", "cannot"},
      {"at the head of a second line", u"These files could not be copied:\n" + QelIsolatedName(hebrew) +
                                            u" (it could not be read)", "(it"},
      {"bare at the head", hebrew + u" cannot be played.", "cannot"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Laid laid = Lay(c.text, "\xD7\xA1", c.words);  // the name's first letter
    EXPECT_EQ(laid.direction, PANGO_DIRECTION_LTR);
    // Left to right: the words after the name stand to its right.
    EXPECT_GT(laid.wordsX, laid.nameX);
  }
}

// Each line of a long name holds exactly its own characters: Pango's
// hyphen at a break would be a glyph more than the line has characters.
TEST(TextLayout, ALongNameBrokenOverLinesGetsNoHyphen) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cr = cairo_create(s);
  PangoLayout* layout = qel::CreateTextLayout(cr, 13);
  const std::string name = "/tmp/" + std::string(300, 'd') + "/x.mov";
  pango_layout_set_text(layout, name.c_str(), int(name.size()));
  pango_layout_set_width(layout, 200 * PANGO_SCALE);
  pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  ASSERT_GT(pango_layout_get_line_count(layout), 2);
  for (int i = 0; i < pango_layout_get_line_count(layout); ++i) {
    PangoLayoutLine* line = pango_layout_get_line_readonly(layout, i);
    int glyphs = 0;
    for (GSList* run = line->runs; run; run = run->next)
      glyphs += static_cast<PangoGlyphItem*>(run->data)->glyphs->num_glyphs;
    EXPECT_EQ(glyphs, int(g_utf8_strlen(name.c_str() + line->start_index, line->length))) << "line " << i;
  }
  g_object_unref(layout);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
}

}  // namespace
