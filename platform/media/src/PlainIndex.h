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
  std::vector<uint8_t> movieBox;  // the new 'moov', to go right after the fragments
  // Where the 16-byte header of the one media data box goes (right after
  // the file-type box, over the reserved box or the old movie box's head).
  int64_t headerAt = 0;
  int64_t durationMs = 0;
  // Of its time, what damage kept from being read: fragments stepped over,
  // and damage kept after the last one.
  int64_t unreadMs = 0;
};

// Samples a movie's tracks may have together, whatever a file claims (each
// also has bytes of its own in the file).
constexpr uint64_t kMaxMovieSamples = uint64_t(1) << 22;

// Reads the fragmented movie in the first `length` bytes of `fd` (its file
// type, its first movie box and the fragments after it) and builds the
// plain movie's index. false, with a line in `error`, when the file is not
// such a movie or its tables claim more than its bytes can hold; nothing is
// allocated beyond what the bytes read can back.
bool BuildPlainIndex(int fd, int64_t length, PlainIndex* index, std::string* error);

// A plain movie, whole to the end of the file: every top-level box whole, no
// fragment, a movie box with its tracks' sample tables. Its length in
// `durationMs`.
bool IsWholePlainMovie(int fd, int64_t* durationMs);

// The first movie box of a file declares fragments ('mvex'): the writer's
// start of a recording.
bool DeclaresFragments(int fd);

}  // namespace media
