#pragma once
// Recordings that their program left unfinished. A recording is written as
// fragments (an index every half second) under a hidden temporary name beside
// its movie, and renamed to the movie's name once finished (MovieWriter with
// `recording`); a program killed meanwhile, or a disk that filled up, leaves
// the temporary file with every fragment written before. Recovering cuts it
// after its last whole fragment and gives it its movie's name.
#include <cstdint>
#include <string>
#include <vector>

namespace media {

// The temporary name a recording of `moviePath` is written under:
// ".<name>.part" in the same folder.
std::string RecordingTemporaryPath(const std::string& moviePath);

// How many leading bytes of a fragmented movie file are whole: the header,
// the movie box and every fragment (its index and its data) that is there
// complete. 0 when not one whole fragment is. `fragments` gets their count.
int64_t WholeFragmentsLength(int fd, int64_t* fragments = nullptr);

// Cuts the recording `temporary` after its last whole fragment and renames it
// to `moviePath`, or to "<name> (2).<ext>" and so on when that name is taken.
// The movie's path; empty when nothing could be kept (the file is then
// removed when it held no whole fragment, else left as it is). `fd`: the
// file, open for writing, or -1 to open it here.
std::string KeepWholeFragments(const std::string& temporary, const std::string& moviePath, int fd = -1);

struct RecoveredRecording {
  std::string temporary;  // the unfinished file found
  std::string movie;      // the movie it became; empty when nothing was kept
  int64_t durationMs = 0;
};

// Recovers the unfinished recordings in `folder`; recordings still being
// written (their writer holds a lock on them) are left alone.
std::vector<RecoveredRecording> RecoverRecordings(const std::string& folder);

}  // namespace media
