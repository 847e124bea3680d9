#pragma once
// A movie or sound file from outside, opened for FFmpeg so that no name in
// it or about it can make FFmpeg wait or wander: the file is opened without
// blocking (a FIFO or device swapped in is never waited on), checked to be
// a regular file whose sample tables claim no more than it holds
// (TableClaims.h), and read through our own I/O on that descriptor; only
// the playable list's demuxers may read it, and every URL a demuxer would
// open beside it is refused.
#include <atomic>
#include <string>

#include "FFmpeg.h"

namespace media {

// Opens `path` into *fmt (avformat_open_input done, stream information not
// yet). `interrupted`, when given, makes the check and every read after it
// give up once it is set (AVERROR_EXIT), from any thread; it must outlive
// *fmt. 0, or an FFmpeg error with *fmt left null.
int OpenFileInput(const std::string& path, AVFormatContext** fmt, const std::atomic<bool>* interrupted = nullptr);

// A second demuxer of the file `opened` came from, reading it on its own
// (the file is neither opened by its name nor checked again). 0, or an
// FFmpeg error with *fmt left null.
int OpenFileInputAgain(AVFormatContext* opened, AVFormatContext** fmt);

// Closes what OpenFileInput opened (null is fine) and sets *fmt to null.
void CloseFileInput(AVFormatContext** fmt);

}  // namespace media
