// GIF writing through giflib: the picture reduced to one palette of at most
// 256 colours (median cut), one image, no transparency. A picture of few
// colours keeps them exactly; every other is quantized.
#include <gif_lib.h>

#include <cstring>
#include <map>
#include <new>

#include "Codecs.h"

namespace img::detail {

namespace {

int Append(GifFileType* gif, const GifByteType* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  try {
    out->insert(out->end(), data, data + size);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return size;
}

// The picture's colours when there are at most 256 of them: the palette
// and each pixel's index into it. False when there are more.
bool ExactPalette(const Bitmap& px, std::vector<GifColorType>& palette, std::vector<GifByteType>& indices) {
  std::map<uint32_t, GifByteType> seen;
  const size_t w = size_t(px.width());
  uint32_t last = 0xFFFFFFFFu;  // runs of one colour are looked up once
  GifByteType lastIndex = 0;
  for (int32_t y = 0; y < px.height(); ++y) {
    const uint8_t* row = px.row(y);
    for (size_t x = 0; x < w; ++x) {
      const uint32_t c = (uint32_t(row[3 * x + 2]) << 16) | (uint32_t(row[3 * x + 1]) << 8) | row[3 * x];
      if (c == last) {
        indices[size_t(y) * w + x] = lastIndex;
        continue;
      }
      auto it = seen.find(c);
      if (it == seen.end()) {
        if (seen.size() == 256) return false;
        it = seen.emplace(c, GifByteType(seen.size())).first;
        palette.push_back(GifColorType{GifByteType(c >> 16), GifByteType(c >> 8), GifByteType(c)});
      }
      indices[size_t(y) * w + x] = lastIndex = it->second;
      last = c;
    }
  }
  return true;
}

}  // namespace

Status GifEncode(const Bitmap& pixels, std::vector<uint8_t>& out) {
  const int32_t w = pixels.width(), h = pixels.height();
  const size_t n = CheckedImageBytes(w, h, 1);
  if (pixels.empty() || n == 0) return Status::kBadArgument;
  std::vector<GifByteType> indices, r, g, b;
  std::vector<GifColorType> palette;
  try {
    indices.resize(n);
    if (!ExactPalette(pixels, palette, indices)) {
      r.resize(n), g.resize(n), b.resize(n);
      for (int32_t y = 0; y < h; ++y) {
        const uint8_t* row = pixels.row(y);
        const size_t o = size_t(y) * size_t(w);
        for (int32_t x = 0; x < w; ++x) {
          b[o + size_t(x)] = row[3 * x];
          g[o + size_t(x)] = row[3 * x + 1];
          r[o + size_t(x)] = row[3 * x + 2];
        }
      }
      palette.assign(256, GifColorType{0, 0, 0});
      int colours = 256;
      if (GifQuantizeBuffer(unsigned(w), unsigned(h), &colours, r.data(), g.data(), b.data(), indices.data(),
                            palette.data()) != GIF_OK) {
        return Status::kNoMemory;
      }
      palette.resize(size_t(colours));
    }
  } catch (const std::bad_alloc&) {
    return Status::kNoMemory;
  }
  // A colour map holds a power of two entries, at least two.
  int bits = 1;
  while ((1 << bits) < int(palette.size())) ++bits;
  palette.resize(size_t(1) << bits, GifColorType{0, 0, 0});
  ColorMapObject* map = GifMakeMapObject(1 << bits, palette.data());
  if (!map) return Status::kNoMemory;

  int error = 0;
  GifFileType* gif = EGifOpen(&out, &Append, &error);
  if (!gif) {
    GifFreeMapObject(map);
    return Status::kNoMemory;
  }
  EGifSetGifVersion(gif, true);
  bool ok = EGifPutScreenDesc(gif, w, h, bits, 0, map) == GIF_OK &&
            EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) == GIF_OK;
  for (int32_t y = 0; ok && y < h; ++y) ok = EGifPutLine(gif, indices.data() + size_t(y) * size_t(w), w) == GIF_OK;
  GifFreeMapObject(map);
  if (EGifCloseFile(gif, &error) != GIF_OK) ok = false;
  return ok ? Status::kOk : Status::kNoMemory;
}

}  // namespace img::detail
