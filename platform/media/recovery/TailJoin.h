#pragma once
// The rest of a movie that came later as a file of its own: a copy that
// paused longer than the recovery's quiet time was taken in two, its first
// part made the movie, and what the copier wrote after that came under the
// leftover's name again, without a head. Its fragments continue the
// movie's: they are joined to it in place, every byte of both kept.
#include <cstdint>
#include <string>

namespace media {

struct JoinedTail {
  int64_t durationMs = 0;
  int64_t unreadMs = 0;
  bool disagrees = false;
  bool leftOut = false;
  // Set when the tail continues the movie but could not be joined now (the
  // movie keeps its index, the tail stays): why, in a line.
  std::string why;
  int errorNumber = 0;
};

// Whether the leftover open as `fd`, `size` bytes long with no head of its
// own, begins with the rest of the plain movie `moviePath` made of the same
// recording (its first whole fragment the next after the movie's last in
// sequence, its times right after them). Only then is the movie changed:
// the fragment begun at the movie's end and the leftover's bytes are put
// after its index, a box readers skip covers that fragment's first part
// and the old index, and the movie gets the index of it all. At every step
// the movie plays as before until its new index is whole. false when the
// leftover does not continue it, or the movie is not one the writer
// finished (nothing changed); true with `why` empty once joined (the
// caller then removes the leftover's name).
bool JoinTail(int fd, int64_t size, const std::string& moviePath, JoinedTail* out);

}  // namespace media
