#pragma once
// The lock a recording's writer holds on its file for as long as it writes
// it, and a recovery holds while it takes a leftover: the kernel's lock on
// the whole file (flock), and a lock of the open file's own on its bytes
// (fcntl), which network file systems pass to their server, so that an
// instance on another machine sharing the folder sees it too. Where a file
// system offers neither, time alone tells (QuietWatch.h).
namespace media {

// Holds the writer's locks on `fd` (open for writing), waiting for a
// recovery that holds the file a moment. false, with errno, when they
// cannot be had.
bool HoldWriterLock(int fd);

// Takes a recovery's locks on `fd` without waiting: both, or false (errno
// EWOULDBLOCK) when a writer or another recovery holds either. A read lock
// on the bytes when `fd` is open for reading only.
bool TakeLeftoverLock(int fd);

}  // namespace media
