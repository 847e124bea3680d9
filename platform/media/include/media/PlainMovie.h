#pragma once
// A recording is written as fragments, each with its own index, so that a
// program that dies loses at most the last one. Many programs read a
// movie's length from its header alone, which for fragments says nothing;
// once the recording ends its packets are copied, as they are, into a plain
// movie: one index for the whole movie, its length in the header.
#include <cstdint>
#include <functional>
#include <string>

namespace media {

// Copies the movie in the first `length` bytes of `from` (fragmented or
// plain) into `to` as a plain movie: the same packets of its picture and
// sound tracks, nothing decoded, the index at the end. `to` is written from
// its start; neither descriptor is closed or synced. 0, or an FFmpeg error
// code (AVERROR_INVALIDDATA when it holds no picture track); `error` gets a
// line about it.
int CopyAsPlainMovie(int from, int64_t length, int to, std::string* error = nullptr);

// Test hook: called between the steps of turning a finished or recovered
// recording into a plain movie (MovieRecovery.h), so that a test can kill
// the program at each of them. Null switches it off.
enum class PlainMovieStep { kCopying, kCopied, kPlainInPlace };
void SetPlainMovieStepHook(std::function<void(PlainMovieStep)> hook);

}  // namespace media
