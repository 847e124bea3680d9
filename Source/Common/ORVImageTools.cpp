/*
 * Wraps the imaging toolkit's picture and layer objects to open, thumbnail and save image files,
 * stamp EXIF data, resample, hit-test elements, and move pixels between offscreen worlds and
 * layers. Each file operation makes a toolkit file reference from the path, uses it for one call
 * and releases it. Functions that return a new picture or layer release it on failure and return
 * null. PSBlock2Unit walks a clipped rectangle in grid-aligned blocks and reports each block's
 * number in the grid.
 */
#include "ORVImageTools.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "DibHelper.h"
#include "os/Offscreen.h"
#include "qel/QelHeap.h"

namespace ORVGF {

namespace {

// A toolkit file reference for a path; the caller releases it.
Qel0FSRef FileRef(const char16_t* path) { return Qel0FSRCreateWithPath(reinterpret_cast<const WCHAR*>(path)); }

// Counts 16-bit units up to the terminating zero.
size_t Units(const char16_t* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

template <typename LayerFn>
int ResamplePicture(PubImage::QelPicture* picture, SIZE size, LayerFn fn) {
  if (!picture) return 0;
  // The picture's size is set first. Layers are then replaced from the last index down to 1, each
  // by fn's result at the same index. The first layer fn cannot produce ends the loop with 0.
  if (picture->SetSize(&size) != 0) return 0;
  for (int32_t i = picture->GetLayerCount(); i >= 1; --i) {
    PubImage::QelLayer* old = picture->GetLayer(i);
    PubImage::QelLayer* scaled = old ? fn(old) : nullptr;
    if (!scaled) return 0;
    picture->RemoveLayer(i);
    picture->InsertLayer(i, scaled);
    scaled->Release();
    old->Release();  // the picture's reference, handed over by RemoveLayer
  }
  return 1;
}

}  // namespace

PubImage::QelPicture* OpenImageFile(const char16_t* path, int full, ORVImageProgress progress,
                                    void* user, enuImport kind) {
  if (!path || !*path) return nullptr;
  auto* pic = reinterpret_cast<PubImage::QelPicture*>(Qel0CreateObj(QEL_KIND_PICTURE));
  if (!pic) return nullptr;
  Qel0FSRef ref = FileRef(path);
  QelImageOpenOptions o{};
  o.nStructSize = int32_t(sizeof o);
  // full selects the larger of the two depth limits given to the toolkit; progress and user are
  // passed as the toolkit's abort callback and its data.
  o.nSupportDepth = full ? 0x00FFFFFF : 512;
  o.nImportMode = kind;
  o.ProcAbort = progress;
  o.pExtra = user;
  // A path the toolkit cannot turn into a reference counts as a failed open.
  int32_t r = ref ? pic->Open(&o, ref) : -1;
  if (ref) Qel0FSRRelease(ref);
  if (r != 0) {
    pic->Release();
    return nullptr;
  }
  return pic;
}

PubImage::QelPicture* OpenImageThumbnail(const char16_t* path, int32_t width, int32_t height) {
  if (!path || !*path || width <= 0 || height <= 0) return nullptr;
  auto* pic = reinterpret_cast<PubImage::QelPicture*>(Qel0CreateObj(QEL_KIND_PICTURE));
  if (!pic) return nullptr;
  Qel0FSRef ref = FileRef(path);
  QelImageOpenOptions o{};
  o.nStructSize = int32_t(sizeof o);
  o.nSupportDepth = 512;
  o.nImportMode = 2;
  // The thumbnail size travels in the open options, alongside a fixed import mode and depth limit.
  o.nThumbWidth = width;
  o.nThumbHeight = height;
  int32_t r = ref ? pic->Open(&o, ref) : -1;
  if (ref) Qel0FSRRelease(ref);
  if (r != 0) {
    pic->Release();
    return nullptr;
  }
  return pic;
}

int SetExifTime(PubImage::QelPicture* picture) {
  if (!picture) return 1;
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char text[64];
  // The time is local and takes the form YYYY:MM:DD HH:MM:SS; the modulo keeps the year to four
  // digits.
  std::snprintf(text, sizeof text, "%4d:%02d:%02d %02d:%02d:%02d", (tm.tm_year + 1900) % 10000,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  char16_t buf[1024] = {};
  // Each ASCII character widens to one 16-bit unit. The rest of the 1024-unit buffer stays zero,
  // and the byte size of the whole buffer is passed.
  for (size_t i = 0; text[i] && i < 1023; ++i) buf[i] = char16_t(text[i]);
  picture->SetExifInfo(QEL_EXIF_DATETIME, buf, sizeof buf);
  return 1;
}

int SetExifExtend(PubImage::QelPicture* picture) {
  if (!picture) return 1;
  char16_t empty[1] = {0};
  // The description is set to an empty string and the version to the four characters 0220.
  picture->SetExifInfo(QEL_EXIF_DESCRIPTION, empty, sizeof empty);
  char16_t version[5] = {u'0', u'2', u'2', u'0', 0};
  picture->SetExifInfo(QEL_EXIF_VERSION, version, sizeof version);
  return 1;
}

int SetNormalExifInfo(PubImage::QelPicture* picture) {
  if (!picture) return 1;
  SIZE s{};
  picture->GetSize(&s);
  int32_t w = s.cx, h = s.cy;
  // Width and height are written as 4-byte integers taken from the picture's current size.
  picture->SetExifInfo(QEL_EXIF_PIXEL_X, &w, 4);
  picture->SetExifInfo(QEL_EXIF_PIXEL_Y, &h, 4);
  return 1;
}

int SaveImageFile(PubImage::QelPicture* picture, const char16_t* path, int32_t quality, int type, bool newFile) {
  // Paths of 1024 or more units are refused before anything is written.
  if (!picture || !path || Units(path) >= 1024) return 0;
  int32_t options[2] = {0, 0};
  QelImageSaveOptions rec{};
  rec.nStructSize = int32_t(sizeof rec);
  rec.nFileType = type;
  rec.reserved3 = 1;
  rec.bNewFile = newFile ? 1 : 0;
  // Type 1 stamps time, version, description and pixel size into the EXIF data and passes quality
  // as the second option. Type 2 passes the picture's depth instead. Any other type returns 0.
  if (type == 1) {
    SetExifTime(picture);
    SetExifExtend(picture);
    SetNormalExifInfo(picture);
    options[1] = quality;
  } else if (type == 2) {
    options[1] = picture->GetDepth();
  } else {
    return 0;
  }
  // options lives on the stack and is used only during the Save call below.
  rec.options = options;
  Qel0FSRef ref = FileRef(path);
  if (!ref) return 0;
  int32_t r = picture->Save(&rec, ref);
  Qel0FSRRelease(ref);
  // QEL_E_NAMETAKEN becomes -1, any other failure 0, and success 1.
  if (r == QEL_E_NAMETAKEN) return -1;
  return r == 0 ? 1 : 0;
}

PubImage::QelLayer* Resample(PubImage::QelLayer* layer, double sx, double sy) {
  if (!layer) return nullptr;
  _LYR_TRANSFORM t{};
  // This is a 3x3 matrix with sx and sy on the diagonal and no translation, so 0.5 and 0.5 halve
  // the layer in both directions.
  t.xForm = _LYR_XFORM{sx, 0, 0, 0, sy, 0, 0, 0, 1};
  t.nType = 2;
  t.bResize = 1;
  return layer->Transform(&t);
}

PubImage::QelLayer* CropAndResample(PubImage::QelLayer* layer, _QELRECT rect, _QELDIV x, _QELDIV y) {
  if (!layer) return nullptr;
  IMGCLYR_CROPRESIZE c{rect, x, y, 1};
  return layer->CropResize(nullptr, &c);
}

PubImage::QelLayer* Resample(PubImage::QelLayer* layer, int nw, int nh, int ow, int oh) {
  if (!layer || ow <= 0 || oh <= 0) return nullptr;
  _QELRECT r{};
  if (layer->GetRect(&r) != 0) return nullptr;
  // The crop is the layer's whole area moved to the origin, and each axis is scaled by new over
  // old: nw 1 with ow 2 halves the width.
  _QELRECT own{0, 0, r.right - r.left, r.bottom - r.top};
  return CropAndResample(layer, own, _QELDIV{nw, ow}, _QELDIV{nh, oh});
}

int Resample(PubImage::QelPicture* picture, double sx, double sy) {
  if (!picture) return 0;
  SIZE s{};
  picture->GetSize(&s);
  // The tiny addition stops products that land just under a whole number from truncating one
  // short. In doubles, 100 times 0.29 is 28.999999999999996, which becomes 29 rather than 28.
  SIZE n{int32_t(s.cx * sx + 1e-9), int32_t(s.cy * sy + 1e-9)};
  return ResamplePicture(picture, n, [&](PubImage::QelLayer* l) { return Resample(l, sx, sy); });
}

int Resample(PubImage::QelPicture* picture, int nw, int nh, int ow, int oh) {
  if (!picture || ow <= 0 || oh <= 0) return 0;
  SIZE s{};
  picture->GetSize(&s);
  // 64-bit products avoid overflow before the division, which truncates: a 333 pixel width with nw
  // 2 and ow 3 becomes 222.
  SIZE n{int32_t(int64_t(s.cx) * nw / ow), int32_t(int64_t(s.cy) * nh / oh)};
  return ResamplePicture(picture, n, [&](PubImage::QelLayer* l) { return Resample(l, nw, nh, ow, oh); });
}

bool IsPtInElement(POINT* p, PubQelmar::QelElement* e) {
  if (!p || !e) return false;
  POINT at{};
  SIZE s{};
  if (e->GetPosition(&at) < 0 || e->_QelSize()->GetSize(&s) < 0) return false;
  // Both edges are inclusive, so a point at the position plus the width still counts as inside.
  return p->x >= at.x && p->x <= at.x + s.cx && p->y >= at.y && p->y <= at.y + s.cy;
}

int32_t MyNewGWorld(GWorldPtr* world, int16_t depth, const SRect32* bounds) {
  if (!world || !bounds) return -50;  // paramErr
  *world = plat::NewOffscreen(bounds->right - bounds->left, bounds->bottom - bounds->top, depth);
  return *world ? 0 : -108;
}

int32_t MyCopyGWorld(GWorldPtr source, GWorldPtr destination) {
  if (!source || !destination) return -1;
  // Worlds of different sizes are refused with -2, the same code a failed copy returns.
  if (source->width != destination->width || source->height != destination->height) return -2;
  return plat::CopyOffscreen(source, destination) ? 0 : -2;
}

PubImage::QelLayer* PixMapHandleToLayer(GWorldPtr world) {
  // Only 32-bit ARGB worlds with a positive size are converted.
  if (!world || world->depth != plat::kOffscreenARGB32 || world->width <= 0 || world->height <= 0) {
    return nullptr;
  }
  const int32_t w = world->width, h = world->height;
  auto* layer = reinterpret_cast<PubImage::QelLayer*>(Qel0CreateObj(QEL_KIND_LAYER));
  if (!layer) return nullptr;
  SIZE s{w, h};
  QelPixelTransfer t{};
  t.kind = 1;
  // The layer takes the A, R, G, B rows as they are.
  t.pixels = world->pixels;
  t.right = w;
  t.bottom = h;
  t.bitsPerPixel = 32;
  // The row step comes from rowBytes, so rows padded beyond width times 4 bytes are still stepped
  // through correctly.
  t.rowStep = intptr_t(world->rowBytes);
  if (layer->Init(&s) != 0 || layer->PutPixels(&t) != 0) {
    layer->Release();
    return nullptr;
  }
  return layer;
}

PubImage::QelPicture* PixMapHandleToPict(GWorldPtr world) {
  PubImage::QelLayer* layer = PixMapHandleToLayer(world);
  if (!layer) return nullptr;
  PubImage::QelPicture* pic = Layer2Pic(layer);
  // The layer reference made above is released whether or not Layer2Pic produced a picture.
  layer->Release();
  return pic;
}

int PictHandleToLayer(PubImage::QelPicture* picture, PubImage::QelLayer** layer) {
  if (!picture || !layer) return 0;
  *layer = picture->MergeLayers();
  return *layer ? 1 : 0;
}

int PictHandleToPict(PubImage::QelPicture* picture, PubImage::QelPicture** out) {
  if (!out) return 0;
  *out = nullptr;
  PubImage::QelLayer* layer = nullptr;
  if (!PictHandleToLayer(picture, &layer)) return 0;
  *out = Layer2Pic(layer);
  layer->Release();
  return *out ? 1 : 0;
}

// The two heap arguments are unused. The block is copied by its size into a newly allocated block,
// with both blocks locked during the copy and unlocked after it.
void* mlHeapClone(void*, void*, void* block) {
  if (!block) return nullptr;
  size_t n = qelHeapSize(block);
  void* copy = qelHeapAlloc(n);
  if (!copy) return nullptr;
  std::memcpy(qelHeapLock(copy), qelHeapLock(block), n);
  qelHeapUnlock(block);
  qelHeapUnlock(copy);
  return copy;
}

}  // namespace ORVGF

PSBlock2Unit::PSBlock2Unit(int bw, int bh, int ww, int wh, _QELRECT& rect)
    : bw_(std::max(bw, 1)), bh_(std::max(bh, 1)), whole_w_(ww), whole_h_(wh) {
  per_row_ = (whole_w_ + bw_ - 1) / bw_;
  NewRect(rect);
}

void PSBlock2Unit::NewRect(_QELRECT& rect) {
  rect_ = rect;
  // The rectangle is clipped to the whole area, and iteration restarts at its top-left corner with
  // block 0.
  rect_.left = std::max(rect_.left, 0);
  rect_.top = std::max(rect_.top, 0);
  rect_.right = std::min(rect_.right, whole_w_);
  rect_.bottom = std::min(rect_.bottom, whole_h_);
  x_ = rect_.left;
  y_ = rect_.top;
  block_ = 0;
}

bool PSBlock2Unit::NextRect(_QELRECT& out) {
  if (y_ >= rect_.bottom || x_ >= rect_.right) return false;
  // Each piece ends at the next block boundary or at the rectangle's edge: starting at x 100 with
  // 256-pixel blocks it ends at 256, and the next piece runs from 256 to 512.
  int right = std::min(x_ + bw_ - x_ % bw_, rect_.right);
  int bottom = std::min(y_ + bh_ - y_ % bh_, rect_.bottom);
  out = _QELRECT{x_, y_, right, bottom};
  // The block number is the piece's grid cell counted row by row: x 300 and y 300 with 256-pixel
  // blocks and 4 per row gives 1 + 4 times 1 = 5.
  block_ = x_ / bw_ + per_row_ * (y_ / bh_);
  x_ = right;
  // After the last piece of a row, the walk returns to the left edge and moves down to the bottom
  // of the row just finished.
  if (x_ >= rect_.right) {
    x_ = rect_.left;
    y_ = bottom;
  }
  return true;
}
