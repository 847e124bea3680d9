// Texts become layers: pango lays the text out in its face, size and style
// at the resolution asked, cairo draws it (and its shadow) over
// transparency, and the layer's mask is the ink. Text records from the
// toolkit's text-info record.
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "MyTextInfo.h"
#include "PictureFunctions.h"
#include "PictureHandles.h"
#include "img/Operations.h"
#include "qel/QelElement.h"

namespace {

// Points of type: a text of 1000 points is already larger than any paper.
constexpr double kMaxPoints = 1000.0;

// Owns one GLib object reference and drops it with g_object_unref when the holder goes out of
// scope, so every return path of Text2Layer releases the context and the layout; a null pointer is
// left alone.
template <typename T>
struct GObjectRef {
  T* p = nullptr;
  explicit GObjectRef(T* o) : p(o) {}
  ~GObjectRef() {
    if (p) g_object_unref(p);
  }
  // Copying is deleted so that no two holders unref the same object.
  GObjectRef(const GObjectRef&) = delete;
  GObjectRef& operator=(const GObjectRef&) = delete;
};

// The low byte becomes red, the next byte green and the third blue, each scaled to 0..1: 0x0000FF
// gives pure red and 0xFF0000 pure blue. Bits above the third byte are ignored.
void SetColour(cairo_t* cr, int32_t bgr) {
  cairo_set_source_rgb(cr, (bgr & 0xff) / 255.0, ((bgr >> 8) & 0xff) / 255.0, ((bgr >> 16) & 0xff) / 255.0);
}

// The layout of the text at `pxPerPoint` device pixels a point.
PangoLayout* MakeLayout(PangoContext* context, const CMyTextInfo& info, const TextLook& look, double pxPerPoint) {
  PangoLayout* layout = pango_layout_new(context);
  const std::string text = qel::ToU8(std::u16string_view(info.text.c_str(), size_t(info.text.GetLength())));
  pango_layout_set_text(layout, text.c_str(), int(text.size()));
  PangoFontDescription* font = pango_font_description_new();
  // An empty face name falls back to the generic "Sans" family.
  const std::string face = info.font.faceName.IsEmpty()
                               ? std::string("Sans")
                               : qel::ToU8(std::u16string_view(info.font.faceName.c_str()));
  pango_font_description_set_family(font, face.c_str());
  // The size is absolute, in device pixels times PANGO_SCALE: 12 points at 300/72 pixels a point
  // is 50 pixels, which is 51200 Pango units.
  pango_font_description_set_absolute_size(font, look.points * pxPerPoint * PANGO_SCALE);
  if (look.style & kTextBold) pango_font_description_set_weight(font, PANGO_WEIGHT_BOLD);
  if (look.style & kTextItalic) pango_font_description_set_style(font, PANGO_STYLE_ITALIC);
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  // Underline and strikethrough are not font properties, so they go on an attribute list that
  // covers the whole text.
  PangoAttrList* attrs = pango_attr_list_new();
  if (look.style & kTextUnderline) pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
  if (look.style & kTextStrike) pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
  pango_layout_set_attributes(layout, attrs);
  pango_attr_list_unref(attrs);
  // Only 1 and 2 pick centre and right; any other value lays the lines out on the left.
  pango_layout_set_alignment(layout, look.align == 1   ? PANGO_ALIGN_CENTER
                                     : look.align == 2 ? PANGO_ALIGN_RIGHT
                                                       : PANGO_ALIGN_LEFT);
  return layout;
}

}  // namespace

// Sizes outside 1..1000 are clamped, so 0 gives 1 and 2400 gives 1000. An alignment other than 1
// or 2 becomes 0, and the style keeps only the four known bits.
TextLook LookOf(const CMyFontInfo& font) {
  TextLook look;
  look.points = std::clamp(double(font.size), 1.0, kMaxPoints);
  look.align = font.attr[1] == 1 || font.attr[1] == 2 ? font.attr[1] : 0;
  look.style = font.attr[2] & (kTextBold | kTextItalic | kTextUnderline | kTextStrike);
  look.shadow = font.attr[5] != 0;
  // Shadows further than the type is large are not a shadow any more.
  const int32_t far = int32_t(look.points);
  look.shadowX = look.shadow ? std::clamp(font.attr[3], -far, far) : 0;
  look.shadowY = look.shadow ? std::clamp(font.attr[4], -far, far) : 0;
  // Colours keep their low 24 bits, the three channels that SetColour reads.
  look.colour = font.attr[6] & 0xFFFFFF;
  look.shadowColour = font.attr[7] & 0xFFFFFF;
  return look;
}

// Each point offset is scaled by pixels/72 and rounded half away from zero: 3 points at 300 give
// 12.5, so 13, and -3 gives -13. A disabled shadow or `pixels` below 1 gives (0, 0).
POINT TextShadowOffset(const CMyFontInfo& font, int pixels) {
  const TextLook look = LookOf(font);
  if (!look.shadow || pixels < 1) return POINT{0, 0};
  return POINT{int32_t(std::lround(look.shadowX * pixels / 72.0)), int32_t(std::lround(look.shadowY * pixels / 72.0))};
}

// Returns 0 on a null source and leaves `out` untouched. A null text keeps out.text as it was, and
// a null face name empties the face name.
int ZylText2MyTextInfo(const ZYLTEXTINFO* source, CMyTextInfo& out) {
  if (!source) return 0;
  if (source->text) out.text = source->text;
  out.font.faceName = source->faceName ? source->faceName : u"";
  // values[0] is the size. Through kOrder, attr[0..7] take values 1, 4, 5, 6, 7, 8, 2, 3 in that
  // order, so attr[1] (read as the alignment) comes from values[4] and attr[6] (the colour) from
  // values[2].
  static const int kOrder[9] = {0, 1, 4, 5, 6, 7, 8, 2, 3};
  out.font.size = source->values[kOrder[0]];
  for (int i = 1; i < 9; ++i) out.font.attr[i - 1] = source->values[kOrder[i]];
  return 1;
}

// Returns null for empty text, for a scale numerator or denominator below 1, for `pixels` below 1,
// or for a size that cannot be allocated.
PubImage::QelLayer* Text2Layer(const CMyTextInfo& info, _QELDIV scale, int pixels, bool /*cell*/) {
  if (info.text.IsEmpty() || scale.num < 1 || scale.den < 1 || pixels < 1) return nullptr;
  const TextLook look = LookOf(info.font);
  // Pixels 300 at scale 1/2 give 300/72/2, about 2.08 pixels a point. The check below also rejects
  // NaN, because NaN fails `> 0`.
  const double pxPerPoint = double(pixels) / 72.0 * double(scale.num) / double(scale.den);
  if (!(pxPerPoint > 0) || !std::isfinite(pxPerPoint)) return nullptr;

  // A fresh context on the default cairo font map; it is matched to the drawing context once the
  // surface exists.
  GObjectRef<PangoContext> context(pango_font_map_create_context(pango_cairo_font_map_get_default()));
  GObjectRef<PangoLayout> layout(MakeLayout(context.p, info, look, pxPerPoint));
  PangoRectangle ink, logical;
  pango_layout_get_pixel_extents(layout.p, &ink, &logical);
  // The text's box: what the lines take and whatever ink reaches past it.
  const int32_t left = std::min(ink.x, logical.x), top = std::min(ink.y, logical.y);
  const int32_t right = std::max(ink.x + ink.width, logical.x + logical.width);
  const int32_t bottom = std::max(ink.y + ink.height, logical.y + logical.height);
  // Shadow offsets are in points here too, so they scale by pxPerPoint. The surface grows by their
  // size on each axis, computed in 64 bits.
  const int32_t sx = int32_t(std::lround(look.shadowX * pxPerPoint)), sy = int32_t(std::lround(look.shadowY * pxPerPoint));
  const int64_t w = int64_t(right - left) + std::abs(sx), h = int64_t(bottom - top) + std::abs(sy);
  if (w < 1 || h < 1 || img::CheckedImageBytes(w, h, 4) == 0) return nullptr;

  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(w), int(h));
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  cairo_t* cr = cairo_create(surface);
  // The text where its shadow leaves room: a shadow up or left moves it on.
  const double x0 = -left + std::max(-sx, 0), y0 = -top + std::max(-sy, 0);
  // The context must match the cairo target before drawing, and the layout is then told so that it
  // lays out again with the updated context.
  pango_cairo_update_context(cr, context.p);
  pango_layout_context_changed(layout.p);
  // The shadow is drawn first so the text covers it. With zero offsets it would sit exactly under
  // the text, so it is skipped.
  if (look.shadow && (sx || sy)) {
    SetColour(cr, look.shadowColour);
    cairo_move_to(cr, x0 + sx, y0 + sy);
    pango_cairo_show_layout(cr, layout.p);
  }
  SetColour(cr, look.colour);
  cairo_move_to(cr, x0, y0);
  pango_cairo_show_layout(cr, layout.p);
  cairo_destroy(cr);
  // Flushing finishes cairo's drawing before the pixel data is read directly.
  cairo_surface_flush(surface);

  // Premultiplied ARGB into colour and mask.
  img::Bitmap px = img::Bitmap::Create(int32_t(w), int32_t(h));
  img::Plane mask = img::Plane::Create(int32_t(w), int32_t(h));
  if (px.empty() || mask.empty()) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  const uint8_t* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int32_t y = 0; y < int32_t(h); ++y) {
    // Rows are `stride` bytes apart, which may be more than 4*w. Each ARGB32 pixel is a native
    // 32-bit word: alpha in the top byte, then red, green and blue down to the low byte.
    const auto* in = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
    uint8_t* out = px.mutable_row(y);
    uint8_t* a = mask.mutable_row(y);
    for (int32_t x = 0; x < int32_t(w); ++x) {
      const uint32_t v = in[x], alpha = v >> 24;
      a[x] = uint8_t(alpha);
      for (int c = 0; c < 3; ++c) {
        const uint32_t pre = (v >> (8 * c)) & 0xff;  // blue, green, red
        // The colour is un-premultiplied with rounding: pre 64 at alpha 128 gives (16320+64)/128 =
        // 128. The min keeps rounding from passing 255, and fully transparent pixels become 0. The
        // output row holds three bytes a pixel, blue first.
        out[3 * x + c] = uint8_t(alpha ? std::min<uint32_t>(255, (pre * 255 + alpha / 2) / alpha) : 0);
      }
    }
  }
  cairo_surface_destroy(surface);
  return pichandle::Wrap(qel::Layer::Make(std::move(px), std::move(mask)));
}

// Returns a new layer with the pixels and the mask turned by a multiple of 90 degrees and
// optionally flipped left to right. It returns null when the handle gives no layer or the result
// is empty.
PubImage::QelLayer* TurnTextLayer(PubImage::QelLayer* layer, long angle, int flipA) {
  qel::Layer* l = pichandle::Lyr(layer);
  if (!l) return nullptr;
  std::vector<RFATYPE> steps;
  if (flipA) steps.push_back(RFA_FLIP);
  // Angles normalise into 0..359 even when negative: -90 gives 270 and 450 gives 90. Only exact
  // quarter turns add a step, so 45 turns nothing.
  const long a = ((angle % 360) + 360) % 360;
  if (a == 90 || a == 180 || a == 270) steps.push_back(RFATYPE(a / 90 - 1));
  long turn = 0;
  int flip = 0;
  // The steps reduce to one turn and one flip flag, applied below with the turn first and the flip
  // second.
  MergeRotateFlip(steps, turn, flip);
  img::Bitmap px = l->Pixels();
  img::Plane mask = l->Mask();
  if (turn) {
    px = img::Rotate(px, int32_t(turn));
    // An empty mask stays empty, so the layer stays without one.
    if (!mask.empty()) mask = img::Rotate(mask, int32_t(turn));
  }
  if (flip) {
    px = img::Flip(px, img::FlipAxis::kLeftRight);
    if (!mask.empty()) mask = img::Flip(mask, img::FlipAxis::kLeftRight);
  }
  if (px.empty()) return nullptr;
  return pichandle::Wrap(qel::Layer::Make(std::move(px), std::move(mask)));
}
