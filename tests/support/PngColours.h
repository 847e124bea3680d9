#pragma once
// How many different colours a PNG holds: a screenshot of a real window has
// many, a blank or failed one a handful. And its size.
#include <cairo.h>

#include <cstdint>
#include <filesystem>
#include <set>

namespace testpng {

inline size_t DistinctColours(const std::filesystem::path& png) {
  cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
  std::set<uint32_t> colours;
  if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
    const int width = cairo_image_surface_get_width(s), height = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    for (int y = 0; y < height; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(data + y * stride);
      for (int x = 0; x < width; ++x) colours.insert(row[x]);
    }
  }
  cairo_surface_destroy(s);
  return colours.size();
}

// Pixels of exactly this colour (0xRRGGBB) in the rectangle [left, right) x
// [top, bottom) of the picture (clipped to it); 0 when it cannot be read.
inline size_t PixelsOf(const std::filesystem::path& png, uint32_t rgb, int left, int top, int right, int bottom) {
  cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
  size_t count = 0;
  if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
    const int width = cairo_image_surface_get_width(s), height = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    for (int y = top < 0 ? 0 : top; y < bottom && y < height; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(data + y * stride);
      for (int x = left < 0 ? 0 : left; x < right && x < width; ++x) count += (row[x] & 0xFFFFFFu) == rgb;
    }
  }
  cairo_surface_destroy(s);
  return count;
}

// Pixels close to a colour: each part less than `tolerance` from it (-1
// when the picture cannot be read).
inline long CountNear(const std::filesystem::path& png, int r, int g, int b, int tolerance = 40) {
  cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return -1;
  }
  const int width = cairo_image_surface_get_width(s), height = cairo_image_surface_get_height(s);
  const int stride = cairo_image_surface_get_stride(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  long count = 0;
  auto near = [tolerance](int a, int b) { return a - b < tolerance && b - a < tolerance; };
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(data + y * stride);
    for (int x = 0; x < width; ++x) {
      count += near(int((row[x] >> 16) & 0xff), r) && near(int((row[x] >> 8) & 0xff), g) && near(int(row[x] & 0xff), b);
    }
  }
  cairo_surface_destroy(s);
  return count;
}

// false (and 0 x 0) when it cannot be read.
inline bool Size(const std::filesystem::path& png, int* width, int* height) {
  cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
  const bool ok = cairo_surface_status(s) == CAIRO_STATUS_SUCCESS;
  *width = ok ? cairo_image_surface_get_width(s) : 0;
  *height = ok ? cairo_image_surface_get_height(s) : 0;
  cairo_surface_destroy(s);
  return ok;
}

}  // namespace testpng
