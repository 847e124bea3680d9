#pragma once
// What the first movie box of a recording declares: the movie's time scale
// and its tracks (number, time scale, sample descriptions, and what a
// fragment's samples are when the fragment does not say), read whole and
// bounded by the box.
#include <cstdint>
#include <vector>

#include "common/MovieBoxes.h"

namespace media {

// What a track's samples are when a fragment does not say (its 'trex').
struct TrackDefaults {
  uint32_t description = 1;
  uint32_t duration = 0;
  uint32_t size = 0;
  uint32_t flags = 0;
};

struct DeclaredTrack {
  uint32_t id = 0;
  uint32_t timeScale = 0;
  uint32_t descriptions = 0;
  // PCM sound as the mov muxer marks it (one 'stts' entry: no samples, each
  // lasting 1): its samples are packets of frames, each as long as it has
  // frames.
  bool frames = false;
  // The bytes of one frame of such sound, when its description says; else 0.
  uint32_t frameBytes = 0;
  uint8_t silence = 0;  // the byte its silence is made of
  TrackDefaults defaults;
};

struct MovieDeclaration {
  std::vector<uint8_t> movieBox;  // read whole
  uint32_t timeScale = 0;
  std::vector<DeclaredTrack> tracks;  // in the order of their 'trak' boxes
  bool fragments = false;  // 'mvex'
  // The track numbered `id`, or -1.
  int Find(uint32_t id) const;
};

// The largest box read into memory: a movie box, a fragment's header.
constexpr int64_t kMaxIndexBoxBytes = int64_t(64) << 20;

// Reads the movie box `moov` of `fd`. false when it cannot be read or does
// not describe a movie of tracks.
bool ReadMovieDeclaration(int fd, const boxes::Box& moov, MovieDeclaration* d);
// The same of a movie box's bytes in memory, whatever its type says.
bool ReadMovieDeclaration(std::vector<uint8_t> movieBox, MovieDeclaration* d);
// The same of the bytes already in `d->movieBox`, which stay (a caller
// reading many variants of one box reuses its memory).
bool ReadMovieDeclarationInPlace(MovieDeclaration* d);

}  // namespace media
