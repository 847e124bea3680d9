#pragma once
// The index of a whole movie, made from a fragmented movie's own run
// tables: the first movie box (tracks and sample descriptions, no samples)
// kept, its fragment declaration dropped, and the sample tables filled from
// every fragment's runs, each sample where it already is in the file. Written
// after the last fragment, with the head of the file made one media data box
// that holds everything before it, the same file reads as a plain movie.
#include <cstdint>
#include <string>
#include <vector>

namespace media {

struct PlainIndex {
  // The new 'moov', to go right after the fragments and the silence.
  std::vector<uint8_t> movieBox;
  // Where the 16-byte header of the one media data box goes (right after
  // the file-type box, over the reserved bytes).
  int64_t headerAt = 0;
  // The writer's file type box, to be written at the start of the file
  // where what is there differs from it (damage); else empty.
  std::vector<uint8_t> fileType;
  // Silence after the fragments, inside the media data box: where time
  // was lost to damage, the sound's chunks point at it, so that its table
  // stays whole chunks of frames that last one tick each.
  int64_t silenceBytes = 0;
  uint8_t silenceByte = 0;
  int64_t durationMs = 0;
  // Of its time, what damage kept from being read: fragments stepped over,
  // and damage kept after the last one.
  int64_t unreadMs = 0;
  // A fragment does not follow the one before it by its own numbers
  // (spliced in from elsewhere, or its start times damaged), or the
  // tracks' time scales disagree on how long the recording is.
  bool disagrees = false;
  // Fragments that did not follow the ones kept (an older recording's
  // blocks, a piece spliced in) were left out of its time; their bytes stay.
  bool leftOut = false;
};

// Samples a movie's tracks may have together, whatever a file claims (each
// also has bytes of its own in the file).
constexpr uint64_t kMaxMovieSamples = uint64_t(1) << 22;

// Reads the fragmented movie in the first `length` bytes of `fd` (its file
// type, its first movie box and the fragments after it) and builds the
// plain movie's index, to go after those bytes (and the silence); what
// follows the last whole fragment stays, inside the media data box. false,
// with a line in `error`, when the file is not such a movie or its tables
// claim more than its bytes can hold; nothing is allocated beyond what the
// bytes read can back.
bool BuildPlainIndex(int fd, int64_t length, PlainIndex* index, std::string* error);

// A plain movie, whole to the end of the file: every top-level box whole, no
// fragment, a movie box with its tracks' sample tables. Its length in
// `durationMs`.
bool IsWholePlainMovie(int fd, int64_t* durationMs);

}  // namespace media
