#pragma once
// What the sample tables of a QuickTime or MP4 file claim, checked against
// the file before FFmpeg reads it. Its demuxer sizes its tables and index
// from the counts in them and fills an index entry for every sample a
// fragment's track run or a track's chunks claim, whether or not a byte of
// them is in the file (2 KB claiming 16.7 million samples cost 1.1 GB), once
// more for every entry of a track's edit list, and inflates a compressed
// movie box to whatever size it claims.
#include <atomic>
#include <cstdint>

namespace media {

// False when the file's boxes would cost FFmpeg more than a movie of its
// size: a table claiming more entries than the bytes left in its box hold;
// more index entries all told than one a byte of the file (and than a
// long movie's index beyond 4 million); a compressed movie box that does
// not inflate within 32 MB or whose inside fails the same checks; more than
// 4 million boxes; or boxes of a QuickTime or MP4 file with no movie box
// among them. Sample encryption counts an entry for each sample it claims.
// The boxes after a picture's or sound's sample description are read up to
// the size it claims, as the demuxer reads them, wherever that ends.
// The boxes are walked from after the ID3v2 tags FFmpeg skips at a file's
// head. A file that is not made of such boxes passes: others demux it.
// `stop`, when set (from another thread), ends the walk early; what it
// found so far is the answer then.
bool TableClaimsFit(int fd, int64_t fileSize, const std::atomic<bool>* stop = nullptr);

}  // namespace media
