#pragma once
// One fragment of a recording, read where the walk meets it and taken only
// when it proves itself whole: its header's boxes are whole within it and
// of the kinds a writer puts there (a sequence number, then track
// fragments: each a header of the size its flags give, a start time of the
// size its version gives, runs as long as their samples); each track
// fragment is of a declared track; and its runs together fill its data box
// from its start, each byte once, inside the file. The data box's size is
// trusted only as far as the runs reach.
#include <cstdint>
#include <vector>

#include "common/MovieBoxes.h"
#include "recording/MovieDeclaration.h"

namespace media {

// Past this a media time could overflow once a sample's length is added.
constexpr uint64_t kMaxMediaTime = uint64_t(1) << 62;
// A fragment's header is a few hundred bytes; no writer's is near this.
constexpr int64_t kMaxFragmentHeaderBytes = int64_t(16) << 20;

struct FragmentRun {
  int64_t start = 0;  // where its data is in the file
  uint64_t bytes = 0;
  uint32_t count = 0;  // its samples
  uint8_t version = 0;
  uint32_t flags = 0;
  uint32_t firstFlags = 0;
  size_t records = 0;  // where its samples' records start in the header
  bool placed = false;  // its data offset is given, else it follows the run before
  int32_t offset = 0;
};

struct TrackFragment {
  size_t track = 0;  // in the declaration
  TrackDefaults defaults;
  bool timed = false;  // it gives its start time
  uint64_t startTime = 0;  // in the track's time scale
  uint64_t length = 0;  // of its samples together
  uint64_t samples = 0;  // as a plain index counts them (frames, for PCM sound)
  uint32_t longest = 0, second = 0;  // its two longest sample lengths
  uint32_t frameBytes = 0;  // of PCM sound: the bytes of one frame
  uint32_t baseFlags = 0;  // its header's flags
  uint64_t base = 0;  // the base its header gives, when it gives one
  std::vector<FragmentRun> runs;
};

class FragmentHeader {
 public:
  enum class Reading { kWhole, kDamaged, kCutShort };

  // Reads the fragment whose header starts at `at` in `file`, checked
  // against `d`; `frameBytes`: the bytes of a frame of each PCM sound track
  // as far as they are known (0: not yet). kCutShort: all that is there is
  // as a writer writes it, but the file ends before the fragment does.
  Reading Read(boxes::FileBlocks& file, int64_t at, const MovieDeclaration& d,
               const std::vector<uint32_t>& frameBytes);

  // Once not kWhole: what lies before this was read as part of this
  // fragment, and holds no other fragment's header. Sizes that claim past
  // the end of the file (kCutShort) are not trusted to hold none.
  int64_t StoppedAt() const { return stoppedAt_; }

  // Once kWhole: the header box, and the data box as far as its runs reach.
  const boxes::Box& Header() const { return header_; }
  const boxes::Box& Data() const { return data_; }
  // The header's bytes, from its start.
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  const std::vector<TrackFragment>& Tracks() const { return tracks_; }
  // Its sequence number, as its header gives it.
  uint32_t Sequence() const { return sequence_; }

 private:
  bool Need(int64_t end);
  Reading Stop(int64_t at);
  bool ChildAt(int64_t at, int64_t parentEnd, boxes::Box* box);
  bool ReadTrackFragment(const boxes::Box& traf, const MovieDeclaration& d, const std::vector<uint32_t>& frameBytes);
  bool ReadRun(const boxes::Box& trun, const DeclaredTrack& declared, TrackFragment* tf);
  bool ReadStartTime(const boxes::Box& tfdt, TrackFragment* tf);
  int64_t Place(bool asGiven, int64_t body, int64_t claimedEnd);
  uint32_t U32(int64_t at) const;
  uint64_t U64(int64_t at) const;

  boxes::FileBlocks* file_ = nullptr;
  int64_t at_ = 0;
  int64_t stoppedAt_ = 0;
  int64_t failedAt_ = 0;  // where a check failed, for StoppedAt
  bool outOfFile_ = false;
  uint32_t sequence_ = 0;
  boxes::Box header_;
  boxes::Box data_;
  std::vector<uint8_t> bytes_;
  std::vector<TrackFragment> tracks_;
};

}  // namespace media
