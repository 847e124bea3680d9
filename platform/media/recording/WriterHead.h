#pragma once
// What the writer keeps of its own head beside the head itself, so that a
// recovery never has to take the head's word for it. The reserved bytes
// after the file type, marked as a box readers skip, carry the length of
// the head (file type, reserved bytes, movie box: what is written before
// the first fragment) with a check of its own; and right after the first
// fragment the writer puts a copy of that whole head, checked, inside a
// box readers skip too. A head that damage reached is rebuilt from the
// copy; a file no longer than the head's length holds nothing recorded.
#include <cstdint>
#include <vector>

#include "common/MovieBoxes.h"

namespace media {

// The reserved bytes marked as a 'free' box that carries `headBytes`.
void MarkRoom(uint32_t headBytes, uint8_t room[16]);

// What the reserved bytes say: as the writer writes them (zeros before
// they are marked, marked without a length by its earlier version, or
// marked with a length whose check holds), and the head's length when they
// carry one (else 0).
struct Room {
  bool asWritten = false;
  int64_t headBytes = 0;
};
Room ReadRoom(const uint8_t room[16]);

// The box that holds a checked copy of `head`, put after the first fragment.
std::vector<uint8_t> HeadCopyBox(const std::vector<uint8_t>& head);

// The size of the box of a head's copy whose header starts at `at` (its
// name read, not its check), or 0.
int64_t HeadCopyBoxAt(boxes::FileBlocks& blocks, int64_t at);
// Where the first such box starts from `from` on, looked for no further
// than `until`; -1 when none does.
int64_t NextHeadCopyBox(boxes::FileBlocks& blocks, int64_t from, int64_t until);

// The first copy of a head from `from` on, looked for no further than
// `until`: whole, its check holding, its own reserved bytes giving its
// length. Its bytes in `head`, and where its box starts in `at`.
bool FindHeadCopy(boxes::FileBlocks& blocks, int64_t from, int64_t until, std::vector<uint8_t>* head, int64_t* at);

}  // namespace media
