#pragma once
// What the sample tables of a QuickTime or MP4 file claim, checked against
// the file before FFmpeg reads it. Its demuxer sizes its tables and index
// from the counts in them and fills an index entry for every sample a
// fragment's track run or a track's chunks claim, whether or not a byte of
// them is in the file: 2 KB claiming 16.7 million samples cost 1.1 GB.
#include <atomic>
#include <cstdint>

namespace media {

// False when a table of the file's boxes claims more entries than the bytes
// left in its box hold, or its tables all told claim more samples than a
// file of its size holds. A file that is not made of boxes passes: others
// demux it. `stop`, when set (from another thread), ends the walk early;
// what it found so far is the answer then.
bool TableClaimsFit(int fd, int64_t fileSize, const std::atomic<bool>* stop = nullptr);

}  // namespace media
