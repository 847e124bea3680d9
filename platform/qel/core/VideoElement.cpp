// The video element: the last picture handed in, converted once to cairo's
// pixel form (or taken over in it) and scaled into the element when painted,
// unless it already has the size it takes there.
#include "qel/QelVideo.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>

namespace qel {

namespace {

Element* MakeVideo(uint32_t kind, std::string name) { return new VideoElement(kind, std::move(name)); }

struct Registrar {
  Registrar() { RegisterElementClass(kVideoClass, &MakeVideo); }
} g_registrar;

}  // namespace

VideoElement::VideoElement(uint32_t kind, std::string name) : Element(kind, std::move(name)) {}

VideoElement::~VideoElement() {
  ClearFrame();
  if (shared_) cairo_surface_destroy(shared_);
}

Object* VideoElement::Copy() const {
  auto* c = new VideoElement(Kind(), Name());
  CopyStateTo(c, true);
  return c;
}

void VideoElement::ShowFrame(const uint8_t* argb, int32_t width, int32_t height, int32_t rowBytes, int64_t timeUs) {
  if (!argb || width <= 0 || height <= 0 || rowBytes < width * 4) return;
  if (surface_ && !native_.empty()) {
    // The last picture was taken over: this one gets a surface of its own.
    cairo_surface_destroy(surface_);
    surface_ = nullptr;
    std::vector<uint8_t>().swap(native_);
  }
  if (!surface_ || cairo_image_surface_get_width(surface_) != width ||
      cairo_image_surface_get_height(surface_) != height) {
    if (surface_) cairo_surface_destroy(surface_);
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(surface_);
      surface_ = nullptr;
      return;
    }
  }
  cairo_surface_flush(surface_);
  uint8_t* dst = cairo_image_surface_get_data(surface_);
  const int stride = cairo_image_surface_get_stride(surface_);
  // A, R, G, B bytes to cairo's native 32-bit 0xAARRGGBB (alpha unused):
  // the four bytes reversed, a loop the compiler turns into byte shuffles.
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* s = argb + size_t(y) * size_t(rowBytes);
    auto* d = reinterpret_cast<uint32_t*>(dst + size_t(y) * size_t(stride));
    for (int32_t x = 0; x < width; ++x) {
      uint32_t word;
      std::memcpy(&word, s + 4 * size_t(x), 4);
      d[x] = __builtin_bswap32(word);
    }
  }
  cairo_surface_mark_dirty(surface_);
  time_us_ = timeUs;
  ++shown_;
  Invalidate();
  TellPictureSize();
}

void VideoElement::ShowNativeFrame(std::vector<uint8_t>& pixels, int32_t width, int32_t height, int32_t rowBytes,
                                   int64_t timeUs) {
  if (width <= 0 || height <= 0 || rowBytes < width * 4 || rowBytes % 4 != 0 ||
      pixels.size() < size_t(rowBytes) * size_t(height))
    return;
  cairo_surface_t* taken =
      cairo_image_surface_create_for_data(pixels.data(), CAIRO_FORMAT_RGB24, width, height, rowBytes);
  if (cairo_surface_status(taken) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(taken);
    return;
  }
  if (surface_) cairo_surface_destroy(surface_);
  surface_ = taken;
  // The caller fills the last picture's buffer next (a copied one is dropped).
  native_.swap(pixels);
  time_us_ = timeUs;
  ++shown_;
  Invalidate();
  TellPictureSize();
}

void VideoElement::ClearFrame() {
  if (!surface_) return;
  cairo_surface_destroy(surface_);
  surface_ = nullptr;
  std::vector<uint8_t>().swap(native_);
  time_us_ = -1;
  Invalidate();
}

void VideoElement::SetDisplaySize(SIZE size) {
  display_ = size;
  Invalidate();
  TellPictureSize();
}

SIZE VideoElement::ShownPictureSize() const {
  if (!surface_) return SIZE{0, 0};
  return SIZE{cairo_image_surface_get_width(surface_), cairo_image_surface_get_height(surface_)};
}

SIZE VideoElement::ShapeSize() const {
  if (display_.cx > 0 && display_.cy > 0) return display_;
  return ShownPictureSize();
}

SIZE VideoElement::PictureSize() {
  const SIZE shape = ShapeSize();
  const SRect32 r = FitRect(Bounds(), shape.cx, shape.cy);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

void VideoElement::LaidOut() { TellPictureSize(); }

void VideoElement::TellPictureSize() {
  const SIZE now = PictureSize();
  if (now.cx <= 0 || now.cy <= 0 || (now.cx == told_.cx && now.cy == told_.cy)) return;
  told_ = now;
  if (Callback()) Fire(kVideoResizeEvent, QELLPARAM((now.cx & 0xffff) | ((now.cy & 0xffff) << 16)));
}

SRect32 VideoElement::FitRect(const SRect32& area, int32_t w, int32_t h) {
  const int64_t aw = area.right - area.left, ah = area.bottom - area.top;
  if (w <= 0 || h <= 0 || aw <= 0 || ah <= 0) return SRect32{area.left, area.top, area.left, area.top};
  int64_t fw = aw, fh = aw * h / w;
  if (fh > ah) {
    fh = ah;
    fw = ah * w / h;
  }
  const int32_t left = area.left + int32_t((aw - fw) / 2), top = area.top + int32_t((ah - fh) / 2);
  return SRect32{left, top, left + int32_t(fw), top + int32_t(fh)};
}

cairo_surface_t* VideoElement::SourceFor(cairo_t* cr) {
  cairo_surface_t* target = cairo_get_target(cr);
  if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_XLIB) return surface_;
  // On an X server the picture goes through an image the server shares,
  // kept from one picture to the next: cairo would otherwise take a fresh
  // piece of its shared pool for every picture drawn, and the pieces it
  // touches add up to tens of megabytes.
  const int32_t pw = cairo_image_surface_get_width(surface_), ph = cairo_image_surface_get_height(surface_);
  if (shared_ && (shared_device_ != cairo_surface_get_device(target) || cairo_image_surface_get_width(shared_) != pw ||
                  cairo_image_surface_get_height(shared_) != ph)) {
    cairo_surface_destroy(shared_);
    shared_ = nullptr;
  }
  if (!shared_) {
    shared_ = cairo_surface_create_similar_image(target, CAIRO_FORMAT_RGB24, pw, ph);
    if (cairo_surface_status(shared_) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_get_type(shared_) != CAIRO_SURFACE_TYPE_IMAGE) {
      cairo_surface_destroy(shared_);
      shared_ = nullptr;
      return surface_;
    }
    shared_device_ = cairo_surface_get_device(target);
    shared_shown_ = -1;
  }
  if (shared_shown_ != shown_) {
    // Waits for the server to be done with the last picture.
    cairo_surface_flush(shared_);
    cairo_surface_flush(surface_);
    const uint8_t* from = cairo_image_surface_get_data(surface_);
    uint8_t* to = cairo_image_surface_get_data(shared_);
    const int fromStride = cairo_image_surface_get_stride(surface_), toStride = cairo_image_surface_get_stride(shared_);
    if (!from || !to) return surface_;
    for (int32_t y = 0; y < ph; ++y)
      std::memcpy(to + size_t(y) * size_t(toStride), from + size_t(y) * size_t(fromStride), size_t(pw) * 4);
    cairo_surface_mark_dirty(shared_);
    shared_shown_ = shown_;
  }
  return shared_;
}

void VideoElement::PaintOver(cairo_t* cr) {
  if (!surface_) return;
  const int32_t pw = cairo_image_surface_get_width(surface_), ph = cairo_image_surface_get_height(surface_);
  const SIZE shape = ShapeSize();
  const SRect32 r = FitRect(Bounds(), shape.cx, shape.cy);
  if (r.right <= r.left || r.bottom <= r.top) return;
  cairo_surface_t* source = SourceFor(cr);
  cairo_save(cr);
  if (r.right - r.left == pw && r.bottom - r.top == ph) {
    // Made at its size on screen: copied as it is.
    cairo_set_source_surface(cr, source, r.left, r.top);
    cairo_rectangle(cr, r.left, r.top, pw, ph);
    cairo_fill(cr);
    cairo_restore(cr);
    return;
  }
  cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
  cairo_clip(cr);
  cairo_translate(cr, r.left, r.top);
  cairo_scale(cr, double(r.right - r.left) / pw, double(r.bottom - r.top) / ph);
  cairo_set_source_surface(cr, source, 0, 0);
  // Bilinear keeps a 1080p picture cheap to draw at window size every frame;
  // padding keeps its edge pixels from fading into the black around it.
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_paint(cr);
  cairo_restore(cr);
}

bool VideoElement::TakePointer(const PointerInput& in) {
  if (!Callback() || (in.kind != PointerInput::kDown && in.kind != PointerInput::kDouble)) return false;
  const int32_t count = in.kind == PointerInput::kDouble ? 2 : 1;
  Fire(kVideoPressEvent, QELLPARAM((in.button & 0xff) | (count << 8)));
  return true;
}

VideoElement* AsVideo(QelObject h) { return dynamic_cast<VideoElement*>(Element::From(h)); }

}  // namespace qel
