#pragma once
// How long a file has stayed as this program sees it: its identity, size,
// times (as values, never against the clock: a copier or another machine
// may stamp any) and a sample of its content, looked at again and again.
// A file is quiet once it has been seen the same for a given time by the
// program's own steady clock. One watch for the process: the recoveries of
// its folders look at their leftovers through it.
#include <cstdint>

namespace media {

// Whether the file open as `fd` has been seen unchanged for at least
// `quietMs` (at once when that is 0 or less). Each call is a look: a file
// never seen, or seen otherwise last time, starts its quiet time now.
bool SeenQuietFor(int fd, int64_t quietMs);

// Test hook: the steady clock's milliseconds as the watch reads them
// (null: the real one).
void SetQuietClockForTests(int64_t (*now)());

}  // namespace media
