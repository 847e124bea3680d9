/*
 * Keeps a media-layer movie behind an opaque record that also holds a current time and a target
 * offscreen world; callers set the time and world, then call MoviesTask to render that frame. The
 * record either opens and owns its movie or points at one opened elsewhere. Every accessor goes
 * through the movie pointer and treats a null record as empty.
 */
#include "ORVMovie.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "media/Movie.h"
#include "media/Reading.h"
#include "os/Offscreen.h"

struct ORVMovieRecord {
  std::shared_ptr<const std::atomic<bool>> stop;  // outlives the movie's reads
  media::Movie own;
  media::Movie* movie = &own;  // or one opened elsewhere
  TimeValue time = 0;
  GWorldPtr world = nullptr;
  media::Frame frame;
};

Movie NewMovieFromUTF8Path(const char* path, std::shared_ptr<const std::atomic<bool>> stop) {
  if (!path) return nullptr;
  auto* m = new (std::nothrow) ORVMovieRecord;
  if (!m) return nullptr;
  m->stop = std::move(stop);
  // The open receives the raw stop-flag pointer, which stays valid because the record holds the
  // shared pointer.
  if (m->own.Open(path, media::Movie::Pace::kAsFast, m->stop.get()) != 0) {
    delete m;
    return nullptr;
  }
  return m;
}

Movie NewMovieOver(media::Movie* movie) {
  if (!movie || !movie->IsOpen()) return nullptr;
  auto* m = new (std::nothrow) ORVMovieRecord;
  if (m) m->movie = movie;
  return m;
}

void DisposeMovie(Movie movie) { delete movie; }

void StartMovieReading() { media::StartReading(); }

media::Movie* GetMediaMovie(Movie movie) { return movie ? movie->movie : nullptr; }

TimeValue GetMovieTimeScale(Movie movie) { return movie ? media::kMovieTimeScale : 0; }

TimeValue GetMovieDuration(Movie movie) {
  // Durations beyond the 32-bit range are capped at INT32_MAX.
  return movie ? TimeValue(std::min<int64_t>(movie->movie->Duration(), INT32_MAX)) : 0;
}

TimeValue GetMovieTime(Movie movie) { return movie ? movie->time : 0; }

void SetMovieTimeValue(Movie movie, TimeValue time) {
  // Negative times are stored as 0.
  if (movie) movie->time = std::max<TimeValue>(time, 0);
}

void GetMovieBox(Movie movie, Rect* box) {
  if (!box) return;
  *box = Rect{};
  if (!movie) return;
  media::Size size = movie->movie->NaturalSize();
  box->bottom = size.height;
  box->right = size.width;
}

void SetMovieGWorld(Movie movie, GWorldPtr world) {
  if (movie) movie->world = world;
}

GWorldPtr GetMovieGWorld(Movie movie) { return movie ? movie->world : nullptr; }

int32_t MoviesTask(Movie movie, int32_t) {
  // Only 32-bit ARGB worlds are drawn into; any other depth gives -1.
  if (!movie || !movie->world || movie->world->depth != plat::kOffscreenARGB32) return -1;
  GWorldPtr w = movie->world;
  // Rendered straight into the world's rows.
  return movie->movie->FrameInto(movie->time, w->pixels, w->rowBytes, {w->width, w->height}) == 0 ? 0 : -1;
}
