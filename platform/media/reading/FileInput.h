#pragma once
// A movie or sound file from outside, opened for FFmpeg so that no name in
// it or about it can make FFmpeg wait or wander: the file is opened without
// blocking (a FIFO or device swapped in is never waited on), checked to be
// a regular file whose sample tables claim no more than it holds
// (TableClaims.h), and read through our own I/O on that descriptor; only
// the playable list's demuxers may read it, and every URL a demuxer would
// open beside it is refused.
#include <sys/stat.h>

#include <atomic>
#include <string>

#include "common/FFmpeg.h"

namespace media {

// The file a descriptor holds as it stands: its size and the time its
// bytes were last written (a rename, a new link or new permissions leave
// them). A file is read as it was when it was checked: once it changed
// (another program writing it), its reads fail (kFileChanged), so that
// nothing but what the checks saw is read.
struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  struct timespec modified {};
  bool operator==(const FileStamp& o) const;
};
// False when `fd` holds no regular file.
bool StampOf(int fd, FileStamp* stamp);

// `path` opened for reading without blocking, close-on-exec: its
// descriptor, with its size in *size, or an FFmpeg error when it cannot be
// opened or is no regular file.
int OpenRegularFile(const std::string& path, int64_t* size);

// A slow disk or network folder, as tests stand it in: while the file that
// DUNSELLOW_HOLD_OPEN names exists, a movie's open waits before it reads a
// byte, given up as any read is. True when it was given up.
bool GivenUpWhileHeld(const std::atomic<bool>* interrupted);

// Opens `fd` (taken over: closed with *fmt, or at once on failure), the
// regular file that `path` names as `stamp` found it, into *fmt
// (avformat_open_input done, stream information not yet); every read fails
// once the file is no longer as stamped. Its tables are checked first
// unless `tablesChecked` (they were found fitting before).
// `interrupted`, when given, makes the check and every read after it give
// up once it is set (AVERROR_EXIT), from any thread; it must outlive *fmt.
// 0, or an FFmpeg error with *fmt left null.
int OpenFileInput(int fd, const FileStamp& stamp, const std::string& path, bool tablesChecked,
                  const std::atomic<bool>* interrupted, AVFormatContext** fmt);

// A second demuxer of the file `opened` came from, reading it on its own
// (the file is neither opened by its name nor checked again). 0, or an
// FFmpeg error with *fmt left null.
int OpenFileInputAgain(AVFormatContext* opened, AVFormatContext** fmt);

// Closes what OpenFileInput opened (null is fine) and sets *fmt to null.
void CloseFileInput(AVFormatContext** fmt);

}  // namespace media
