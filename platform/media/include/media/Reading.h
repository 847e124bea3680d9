#pragma once
// How files from outside are read. A movie or sound file is opened once, by
// a reading process of its own (the program `dunsellow-movie-reader`, in
// the suite's library folder, forks one for each file), whose memory the
// kernel bounds by the pictures' size and whose processor time follows the
// work asked of it. That process reads and decodes the file for as long as
// the program uses it; pictures and sound come back through shared memory.
// Whatever a file costs ends with its process, which Stop, closing and
// SIGTERM end at once.
#include <cstdint>
#include <string>

namespace media {

// Why a file cannot be read, beside FFmpeg's own codes (negative, as
// FFmpeg's are; AVERROR_INVALIDDATA for one that is damaged or costs more
// than any movie of its kind).
constexpr int ErrorTag(char a, char b, char c, char d) {
  return -int(unsigned(uint8_t(a)) | unsigned(uint8_t(b)) << 8 | unsigned(uint8_t(c)) << 16 |
              unsigned(uint8_t(d)) << 24);
}
// The file changed while it was read (another program writes it).
constexpr int kFileChanged = ErrorTag('D', 'c', 'h', 'g');
// It is still being written: it changed while it was opened, or within
// the moment after a failed open.
constexpr int kStillBeingWritten = ErrorTag('D', 'w', 'r', 't');
// A picture larger than its stream declared, or than the largest the suite
// plays (kLargestPictureWidth...), which is refused before it is made.
constexpr int kPictureTooLarge = ErrorTag('D', 'b', 'i', 'g');
// The reading program is missing or cannot be run: the installation is
// incomplete (ReaderProgramName says which program).
constexpr int kReaderMissing = ErrorTag('D', 'm', 'i', 's');
// It is there, but ends as soon as it starts.
constexpr int kReaderFailed = ErrorTag('D', 'f', 'a', 'i');

// The largest pictures the suite plays: 8192 x 4320 (DCI 8K) and every
// smaller size, either way round; a side may be 8192 at most, and a
// picture no more than 8192 x 4320 pixels.
constexpr int kLargestPictureSide = 8192;
constexpr long long kLargestPicturePixels = 8192LL * 4320;

// The reading program's name, and where the program looks for it (empty
// when no suite library folder was found above the program).
std::string ReaderProgramName();
std::string ReaderProgramPath();

// Starts the reading program now, so that the first file opened does not
// wait for it to load. Costs the caller a fork and an exec; 0, or an error
// above (kReaderMissing, kReaderFailed) when it cannot be started.
int StartReading();

// How many reading processes this copy of the layer has had forked so far:
// one for each file it opened anew (an open of a file that a process reads
// already reads through that one).
int ReadingProcessesStarted();

// From now on this process reads files itself, with no reading process:
// for fuzzing, which wants FFmpeg's work where it runs.
void OpenFilesInThisProcess();

}  // namespace media
