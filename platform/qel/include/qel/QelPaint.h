#pragma once
// Painting an element tree with cairo and pango. Every backend paints the
// same way, so a headless PNG looks like the window on screen.
#include <cairo.h>

#include "qel/QelElement.h"

typedef struct _PangoLayout PangoLayout;

namespace qel {

inline constexpr const char* kDefaultFontFamily = "DejaVu Sans";
// How far a control's face may reach past its element (a slider's knob):
// a changed element redraws its rectangle grown by this much.
inline constexpr int32_t kPaintSlack = 8;

// A layout for the toolkit's text at a pixel size, in the default font, on
// `cr`; the caller unrefs it. Every paragraph runs in the direction of the
// program's own texts (left to right: they are English), never in that of
// its first letter, so a Hebrew name at the head of a message leaves the
// sentence around it in order; a word broken at the end of a line gets no
// hyphen, which would read as part of a name. Messages and labels are
// measured and drawn through it.
QEL_API PangoLayout* CreateTextLayout(cairo_t* cr, double font_px);
// Size of a text at a pixel size; wrapped at wrap_width when it is > 0.
QEL_API SIZE MeasureText(const std::u16string& text, double font_px, int32_t wrap_width);
// A width in pixels as Pango takes it (1/1024 pixel in an int), held in
// range: the widest layouts would overflow it. Negative means no wrapping.
QEL_API int PangoWidth(int64_t pixels);
// Paints `root` and its visible children into `cr` (window coordinates).
QEL_API void PaintTree(cairo_t* cr, Element* root);
// Adds a rectangle with rounded corners to the path; the radius is cut to
// half the shorter side.
QEL_API void RoundedRectPath(cairo_t* cr, double x, double y, double w, double h, double radius);
// A whole window: the theme's window colour, then the tree over it.
QEL_API void PaintWindow(cairo_t* cr, Element* root);

// The colour an element paints over its rectangle beneath its text (may be
// translucent; 0 when it paints none and its parent's shows), as drawn
// enabled, and the colour of its text or symbolic icon.
QEL_API uint32_t FaceColour(const Element* e);
QEL_API uint32_t InkColour(const Element* e);

// What an element's text (or, without text, its symbolic icon) is drawn
// in and the opaque colour beneath it: its own face over its parents', over
// the window's background. Elements of the text classes count even while
// empty (the program fills them). False when it draws neither.
struct TextOnFace {
  uint32_t text = 0;
  uint32_t beneath = 0;
  bool icon = false;
};
QEL_API bool ElementInk(const Element* e, TextOnFace* out);

}  // namespace qel
