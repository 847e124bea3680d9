/*
 * Opens movies from wide-character paths, file references or UTF-8 paths, passing the optional
 * stop flag down to NewMovieFromUTF8Path, and wraps the platform's offscreen buffers as worlds. A
 * frame is drawn by making a fresh 32-bit world the movie's world, setting the time and running
 * one MoviesTask. The caller owns that world and frees it with DisposeGWorld.
 */
#include "MovieHelpers.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "CQelStringW.h"
#include "img/Operations.h"
#include "os/Offscreen.h"
#include "qel/QelWideText.h"

namespace {
constexpr OSErr kMemFullErr = -108;
}

Movie OpenMovFile(const WCHAR* path, std::shared_ptr<const std::atomic<bool>> stop) {
  if (!path || !*path) return nullptr;
  std::error_code ec;
  // The error_code form keeps a missing or unreadable path from throwing; it yields false, and so
  // null.
  if (!std::filesystem::is_regular_file(QelToUTF8(path), ec)) return nullptr;
  return OpenMovieFromPath(path, std::move(stop));
}

Movie OpenMovieFromPath(const WCHAR* path, std::shared_ptr<const std::atomic<bool>> stop) {
  if (!path) return nullptr;
  FSRef ref;
  if (!CQelStringW(path).MakeFSRef(&ref.path)) return nullptr;
  return OpenMovieFromRef(&ref, std::move(stop));
}

Movie OpenMovieFromRef(const FSRef* ref, std::shared_ptr<const std::atomic<bool>> stop) {
  return ref && !ref->path.empty() ? NewMovieFromUTF8Path(ref->path.c_str(), std::move(stop)) : nullptr;
}

// Either pointer may be null; only the ones given are filled.
void GetMovieActiveSDTime(Movie movie, int32_t* start, int32_t* duration) {
  if (start) *start = 0;
  if (duration) *duration = GetMovieDuration(movie);
}

OSErr NewGWorld1(GWorldPtr* world, int16_t depth, const Rect* bounds, CTabHandle, GDHandle) {
  if (!world || !bounds) return paramErr;
  *world = nullptr;
  int32_t width = bounds->right - bounds->left, height = bounds->bottom - bounds->top;
  // A width or depth for which OffscreenRowBytes gives 0 is refused as paramErr before anything is
  // allocated. Because *world was nulled first, every failure leaves it null.
  if (width <= 0 || height <= 0 || plat::OffscreenRowBytes(width, depth) == 0) return paramErr;
  *world = plat::NewOffscreen(width, height, depth);
  return *world ? OSErr(0) : kMemFullErr;
}

GWorldPtr MovieFrameToGWorldSimple(Movie movie, int32_t time, Rect& bounds, unsigned char restore) {
  // Right and bottom become width and height before left and top are zeroed: {top 10, left 20,
  // bottom 110, right 220} becomes {0, 0, 100, 200}. This happens even for a null movie.
  bounds.right -= bounds.left;
  bounds.bottom -= bounds.top;
  bounds.left = bounds.top = 0;
  if (!movie) return nullptr;
  GWorldPtr world = nullptr;
  if (NewGWorld1(&world, plat::kOffscreenARGB32, &bounds, nullptr, nullptr) != 0) return nullptr;
  GWorldPtr previous = GetMovieGWorld(movie);
  SetMovieGWorld(movie, world);
  SetMovieTimeValue(movie, time);
  MoviesTask(movie, 0);
  // Without restore, the new world stays the movie's world, and the one-argument overload draws
  // into it again.
  if (restore) SetMovieGWorld(movie, previous);
  return world;
}

void MovieFrameToGWorldSimple(Movie movie) {
  if (movie) MoviesTask(movie, 0);
}

GWorldPtr CopyGWorld(GWorldPtr source) {
  if (!source) return nullptr;
  GWorldPtr copy = plat::NewOffscreen(source->width, source->height, source->depth);
  if (copy) plat::CopyOffscreen(source, copy);
  return copy;
}

void CopyGWorld(GWorldPtr source, GWorldPtr target) {
  if (!source || !target || source->depth != target->depth) return;
  // Rows are copied one at a time because the two strides may differ. Only the overlapping height
  // is copied, and per row the bytes of the narrower width, capped by the smaller stride.
  int32_t height = std::min(source->height, target->height);
  size_t bytes = size_t(std::min(plat::OffscreenRowBytes(std::min(source->width, target->width), source->depth),
                                 std::min(source->rowBytes, target->rowBytes)));
  for (int32_t y = 0; y < height; ++y)
    std::memcpy(target->pixels + size_t(y) * size_t(target->rowBytes),
                source->pixels + size_t(y) * size_t(source->rowBytes), bytes);
}

void DisposeGWorld(GWorldPtr world) { plat::DisposeOffscreen(world); }

// One tick of 1/60 s is 10 units of 1/600 s, so 6 ticks give 60.
int32_t TickCountToTimeValue(int32_t ticks) { return ticks * 10; }

int GWProcessBrightnessAndContrast(GWorldPtr world, int brightness, int contrast, int channels) {
  if (!world) return 0;
  // This is checked before the depth, so a zero adjustment reports success on any world.
  if (brightness == 0 && contrast == 0) return 1;
  if (world->depth != plat::kOffscreenARGB32) return 0;
  // The full row stride, whatever the width.
  img::ApplyBrightnessContrastArgb(world->pixels, world->width, world->height, size_t(world->rowBytes),
                                   brightness, contrast, channels);
  return 1;
}
