// Pictures and layers drawn into the open page. Each drawing is one image
// in the PDF, scaled by cairo: no seams between tiles, and the document
// keeps the picture's own pixels for the printer to scale. A photo goes
// into a PDF as JPEG (a tenth of the bytes of the lossless image, so a
// job of photos spools and files about as large as the photos themselves);
// pictures with few colours (drawings, text, flat colour) stay lossless.
#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "CPrintManager.h"
#include "ZylRect.h"
#include "img/ImageFile.h"
#include "print/PdfJob.h"
#include "qel/QelImage.h"

namespace {

// Quality 92 with 4:2:0 colour: at the print resolution (300-600 ppi) its
// errors are far below one printer dot and below the halftone screen, the
// colour detail kept (half the resolution) is more than an inkjet's colour
// dots resolve, and the camera's own photo was already saved so. At the
// 4 x 6 in cell's 2000 x 3000 pixels a photo takes about 2-3 MB.
constexpr int32_t kPrintJpegQuality = 92;
// Below this many distinct colours in the sample a picture is a drawing.
constexpr size_t kPhotoColours = 1024;

// Larger sources are averaged down while converting: a page never needs
// more, and it bounds the memory of one drawing (4 bytes a pixel).
constexpr int64_t kMaxDrawPixels = int64_t(1) << 25;

img::Bitmap PixelsOf(const qel::Picture& picture) {
  if (picture.LayerCount() == 1) {
    const qel::Layer* layer = picture.LayerAt(1);
    _QELRECT r = layer->Rect();
    SIZE s = picture.Size();
    if (layer->Visible() && layer->Mask().empty() && r.left == 0 && r.top == 0 && r.right == s.cx &&
        r.bottom == s.cy)
      return layer->Pixels();
  }
  return picture.Flatten();
}

const cairo_user_data_key_t kPixelsKey{};

// An image surface whose pixels live in a buffer of the picture library's
// cache: a page's large cells reuse the memory of the last page's instead of
// fresh pages from the system for each (a fault for every 4 KB, the larger
// part of a cell's cost on a busy machine).
cairo_surface_t* NewSurface(int32_t width, int32_t height) {
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, width);
  if (stride <= 0 || height <= 0) return nullptr;
  std::shared_ptr<uint8_t> pixels = img::PixelBuffer(size_t(stride) * size_t(height));
  if (!pixels) return nullptr;
  cairo_surface_t* surface = cairo_image_surface_create_for_data(pixels.get(), CAIRO_FORMAT_RGB24, width, height, stride);
  auto* owner = new std::shared_ptr<uint8_t>(std::move(pixels));
  const auto release = [](void* p) { delete static_cast<std::shared_ptr<uint8_t>*>(p); };
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_set_user_data(surface, &kPixelsKey, owner, release) != CAIRO_STATUS_SUCCESS) {
    release(owner);
    cairo_surface_destroy(surface);
    return nullptr;
  }
  return surface;
}

// The source part of bitmap as a cairo image, every `step` x `step` block
// averaged into one pixel.
cairo_surface_t* ToSurface(const img::Bitmap& bitmap, const SRect32& src, int32_t step) {
  const int32_t sw = src.right - src.left, sh = src.bottom - src.top;
  const int32_t ow = (sw + step - 1) / step, oh = (sh + step - 1) / step;
  cairo_surface_t* surface = NewSurface(ow, oh);
  if (!surface) return nullptr;
  uint8_t* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int32_t oy = 0; oy < oh; ++oy) {
    auto* out = reinterpret_cast<uint32_t*>(data + size_t(oy) * size_t(stride));
    if (step == 1) {
      const uint8_t* p = bitmap.row(src.top + oy) + size_t(src.left) * 3;
      for (int32_t ox = 0; ox < ow; ++ox, p += 3) out[ox] = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
      continue;
    }
    const int32_t y0 = src.top + oy * step, y1 = std::min(src.bottom, y0 + step);
    for (int32_t ox = 0; ox < ow; ++ox) {
      const int32_t x0 = src.left + ox * step, x1 = std::min(src.right, x0 + step);
      uint32_t b = 0, g = 0, r = 0, n = 0;
      for (int32_t y = y0; y < y1; ++y) {
        const uint8_t* p = bitmap.row(y) + size_t(x0) * 3;
        for (int32_t x = x0; x < x1; ++x, p += 3, ++n) {
          b += p[0];
          g += p[1];
          r += p[2];
        }
      }
      out[ox] = ((r / n) << 16) | ((g / n) << 8) | (b / n);
    }
  }
  cairo_surface_mark_dirty(surface);
  return surface;
}

// True for a photo: many distinct colours among a grid of samples of the
// source part (sensor noise alone gives thousands); drawings, screenshots
// and text have few and would show JPEG's ringing around their edges.
bool LooksLikePhoto(const img::Bitmap& bitmap, const SRect32& src) {
  const int32_t sw = src.right - src.left, sh = src.bottom - src.top;
  if (int64_t(sw) * sh < 64 * 64) return false;
  const int32_t nx = std::min(sw, 128), ny = std::min(sh, 128);
  std::unordered_set<uint32_t> colours;
  for (int32_t j = 0; j < ny && colours.size() < kPhotoColours; ++j) {
    const uint8_t* row = bitmap.row(src.top + int32_t(int64_t(j) * sh / ny));
    for (int32_t i = 0; i < nx; ++i) {
      const uint8_t* p = row + size_t(src.left + int32_t(int64_t(i) * sw / nx)) * 3;
      colours.insert(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16);
    }
  }
  return colours.size() >= kPhotoColours;
}

// Gives `image` its pixels as JPEG data, which the PDF surface embeds in
// place of its own lossless copy; false when they cannot be encoded.
bool AttachJpeg(cairo_surface_t* image, const img::Bitmap& bitmap, const SRect32& src, int32_t step) {
  const int32_t iw = cairo_image_surface_get_width(image), ih = cairo_image_surface_get_height(image);
  const bool whole = step == 1 && src.left == 0 && src.top == 0 && bitmap.width() == iw && bitmap.height() == ih;
  img::Bitmap copy;
  if (!whole) {
    // The averaged or cut part, from the surface just made of it.
    copy = img::Bitmap::Create(iw, ih);
    if (copy.empty()) return false;
    const uint8_t* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    for (int32_t y = 0; y < ih; ++y) {
      const auto* in = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
      uint8_t* out = copy.mutable_row(y);
      for (int32_t x = 0; x < iw; ++x, out += 3) {
        out[0] = uint8_t(in[x]), out[1] = uint8_t(in[x] >> 8), out[2] = uint8_t(in[x] >> 16);
      }
    }
  }
  img::JpegOptions options;
  options.quality = kPrintJpegQuality;
  auto* jpeg = new std::vector<uint8_t>();
  if (img::EncodeJpeg(whole ? bitmap : copy, options, *jpeg) != img::Status::kOk || jpeg->empty()) {
    delete jpeg;
    return false;
  }
  const cairo_status_t st = cairo_surface_set_mime_data(
      image, CAIRO_MIME_TYPE_JPEG, jpeg->data(), jpeg->size(),
      [](void* bytes) { delete static_cast<std::vector<uint8_t>*>(bytes); }, jpeg);
  if (st != CAIRO_STATUS_SUCCESS) {
    delete jpeg;
    return false;
  }
  return true;
}

}  // namespace

ZylPlacement ZylPlacePicture(const SRect32& dest, int32_t sw, int32_t sh, int32_t keepAspect) {
  const int32_t dw = dest.right - dest.left, dh = dest.bottom - dest.top;
  if (!keepAspect || sw <= 0 || sh <= 0) return {dest.left, dest.top, dw, dh};
  const float fx = float(dw) / float(sw), fy = float(dh) / float(sh), f = std::min(fx, fy);
  const int32_t w = int32_t(float(sw) * f), h = int32_t(float(sh) * f);
  return {dest.left + (dw - w) / 2, dest.top + (dh - h) / 2, w, h};
}

int32_t ZylDrawPicture(cairo_t* cr, const SRect32* dest, QelObject handle, const SRect32* src, int32_t keepAspect,
                       int32_t dx, int32_t dy) {
  if (!cr || !dest || Zyl_IsRectEmpty(dest)) return 0;
  qel::Picture* picture = qel::Picture::From(handle);
  if (!picture) return 0;
  const SIZE size = picture->Size();
  SRect32 whole{0, 0, size.cx, size.cy}, source = whole;
  if (src ? !Zyl_IntersectRect(&source, src, &whole) : Zyl_IsRectEmpty(&whole)) return 1;  // nothing to draw

  const img::Bitmap bitmap = PixelsOf(*picture);
  if (bitmap.empty() || bitmap.width() < source.right || bitmap.height() < source.bottom) return 0;
  const int32_t sw = source.right - source.left, sh = source.bottom - source.top;
  int32_t step = 1;
  while (int64_t((sw + step - 1) / step) * ((sh + step - 1) / step) > kMaxDrawPixels) ++step;
  cairo_surface_t* image = ToSurface(bitmap, source, step);
  if (!image) return 0;
  // Only a PDF uses the JPEG data; pictures drawn on screen or into files skip it.
  const bool jpeg = cairo_surface_get_type(cairo_get_target(cr)) == CAIRO_SURFACE_TYPE_PDF &&
                    LooksLikePhoto(bitmap, source) && AttachJpeg(image, bitmap, source, step);

  const ZylPlacement at = ZylPlacePicture(*dest, sw, sh, keepAspect);
  const int32_t iw = cairo_image_surface_get_width(image), ih = cairo_image_surface_get_height(image);
  cairo_save(cr);
  cairo_translate(cr, at.left + dx, at.top + dy);
  cairo_scale(cr, double(at.width) / iw, double(at.height) / ih);
  cairo_set_source_surface(cr, image, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  // Padding keeps a raster's edges from fading; a PDF draws the image as it
  // is (and a padded copy would lose the JPEG data).
  cairo_pattern_set_extend(cairo_get_source(cr), jpeg ? CAIRO_EXTEND_NONE : CAIRO_EXTEND_PAD);
  cairo_rectangle(cr, 0, 0, iw, ih);
  cairo_fill(cr);
  cairo_restore(cr);
  print::PdfJob::KeepForPage(cr, image);
  cairo_surface_destroy(image);
  return cairo_status(cr) == CAIRO_STATUS_SUCCESS ? 1 : 0;
}

int32_t CZylPrintManager::PrintPict(QelObject picture, SRect32* destination) {
  cairo_t* cr = nullptr;
  if (!picture || !GetPrintContext(&cr)) return 0;
  SRect32 area{0, 0, 0, 0};
  if (!destination) {
    GetPrintArea(&area);
    destination = &area;
  }
  // The user's offset, in device pixels like everything on the page.
  int32_t dx = 0, dy = 0;
  GetMargin(&dx, &dy, 1);
  return ZylDrawPicture(cr, destination, picture, nullptr, 1, dx, dy);
}

int32_t CZylPrintManager::PrintLayer(QelObject handle, SRect32* destination) {
  qel::Layer* layer = qel::Layer::From(handle);
  if (!layer) return 0;
  auto* copy = static_cast<qel::Layer*>(layer->Copy());
  if (!copy) return 0;
  const _QELRECT r = copy->Rect();
  QelObject pictureHandle = Qel0CreateObj(QEL_KIND_PICTURE);
  qel::Picture* picture = qel::Picture::From(pictureHandle);
  if (!picture) {
    copy->Release();
    return 0;
  }
  picture->SetSize(SIZE{r.right - r.left, r.bottom - r.top});
  copy->MoveTo(0, 0);
  picture->Insert(1, copy);
  copy->Release();  // the picture holds its own reference
  const int32_t result = m_job ? PrintPict(pictureHandle, destination) : 0;
  Qel0Release(pictureHandle);
  return result;
}
