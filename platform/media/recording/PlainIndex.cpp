#include "recording/PlainIndex.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

#include "recording/FragmentHeader.h"
#include "common/MovieBoxes.h"
#include "recording/MovieDeclaration.h"
#include "recording/RecordingWalk.h"

namespace media {
namespace {

using boxes::Box;
using boxes::Child;
using boxes::Reader;
using boxes::Tag;
using boxes::VersionAndFlags;
using boxes::Writer;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kNonSyncSample = 0x00010000;
// The silence a sound's gap points at, chunk after chunk.
constexpr uint64_t kSilenceChunkBytes = uint64_t(256) << 10;
// Stepped-over bytes may have held more time than the kept fragments'
// lowest rate gives them: by this much at most.
constexpr double kRateSlack = 2;

struct Chunk {
  uint64_t offset;
  uint32_t samples;
  uint32_t description;
};

// The sample tables of one declared track, filled fragment by fragment.
struct Track {
  uint64_t entries = 0;  // samples as the fragments give them
  uint64_t samples = 0;  // samples of the plain index (frames for PCM)
  std::vector<std::pair<uint32_t, uint32_t>> times;  // 'stts': count, length
  std::vector<std::pair<uint32_t, int32_t>> offsets;  // 'ctts': count, offset
  bool composed = false;  // a composition offset other than 0
  bool negative = false;
  uint32_t size = 0;  // every sample's, while they are alike
  bool sizesVary = false;
  std::vector<uint32_t> sizes;  // each sample's, once they differ
  std::vector<uint32_t> syncs;  // numbers of the samples that are sync samples
  std::vector<Chunk> chunks;
  uint64_t lastChunk = 0;  // the largest chunk offset
  uint64_t unread = 0;  // media time lost to damage between fragments
  uint64_t start = 0;  // media time of the first sample
  uint64_t end = 0;  // media time where the last one ends
  int64_t firstOffset = 0;

  void AddTime(uint32_t length) {
    if (!times.empty() && times.back().second == length && times.back().first < UINT32_MAX) ++times.back().first;
    else times.emplace_back(1, length);
  }
  // The last sample lasts `more` longer (until the next fragment's start),
  // as far as its length can say.
  void Lengthen(uint64_t more) {
    auto& [count, length] = times.back();
    const uint32_t longer = uint32_t(std::min<uint64_t>(UINT32_MAX, length + more));
    if (count == 1) {
      length = longer;
    } else {
      --count;
      times.emplace_back(1, longer);
    }
  }
  // PCM frames, each lasting 1.
  void AddFrames(uint32_t count) {
    if (!times.empty() && times.back().second == 1 && times.back().first <= UINT32_MAX - count)
      times.back().first += count;
    else times.emplace_back(count, 1);
  }
  void AddOffset(int32_t offset) {
    if (!offsets.empty() && offsets.back().second == offset && offsets.back().first < UINT32_MAX)
      ++offsets.back().first;
    else offsets.emplace_back(1, offset);
  }
  // `count` PCM frames of silence, each lasting 1, in chunks of at most
  // `chunk` frames that each point at the silence at `at`.
  void AddSilence(uint64_t count, uint64_t chunk, uint64_t at, uint32_t description) {
    while (count > 0) {
      const uint32_t n = uint32_t(std::min(count, chunk));
      AddFrames(n);
      chunks.push_back({at, n, description});
      lastChunk = std::max(lastChunk, at);
      samples += n;
      ++entries;
      end += n;
      count -= n;
    }
  }
  void AddSize(uint32_t bytes) {
    if (entries == 0) size = bytes;
    if (!sizesVary && bytes != size) {
      sizesVary = true;
      sizes.assign(size_t(entries), size);
    }
    if (sizesVary) sizes.push_back(bytes);
  }
};

// A whole fragment the walk gave, and the bytes stepped over before it.
struct Kept {
  FragmentHeader header;
  int64_t gapBytes = 0;
  int64_t FileBytes() const { return header.Header().size + header.Data().size; }
};

// The plain index's tables, from the whole fragments in order. Each
// fragment is added once the one after it is known: its time is rebuilt
// from what was kept. A start time is taken when it proves itself (not
// before the end of what came before, and no later than the bytes stepped
// over since could hold at the recording's rate); else the fragment
// follows what came before, after the time the stepped-over bytes held.
// A fragment's samples last no longer than until the next fragment's
// start. The time said lost is what the stepped-over bytes held. A
// fragment that does not follow the last one kept, by its sequence number
// nor by its tracks' times (an older recording's blocks, a piece spliced
// in), is left out: its bytes count as stepped over.
class IndexBuilder {
 public:
  // The silence a gap in the sound is carried by goes at `silenceAt`.
  IndexBuilder(const MovieDeclaration& d, int64_t silenceAt, std::string* error)
      : d_(d), tracks_(d.tracks.size()), ownEnds_(d.tracks.size()), strayEnds_(d.tracks.size()),
        spans_(d.tracks.size()), silenceAt_(silenceAt),
        error_(error) {}

  bool Add(Kept&& next) {
    const bool added = !pending_ || Take(*pending_, &next);
    pending_ = std::move(next);
    return added;
  }
  bool Finish() {
    const bool added = !pending_ || Take(*pending_, nullptr);
    pending_.reset();
    return added;
  }

  // Damage kept after the last whole fragment: the time its bytes held at
  // the recording's rate is said lost too, with that of the fragments left
  // out after the last one kept.
  void AfterTheLast(int64_t bytes) {
    bytes += carried_;
    if (bytes > 0 && bytes_ > 0) afterTheLast_ = double(bytes) * seconds_ / double(bytes_);
  }
  // Fragments were left out.
  bool LeftOut() const { return leftOut_; }

  // The most of any track's time that damage kept from being read.
  int64_t UnreadMs() const {
    uint64_t most = 0;
    for (size_t i = 0; i < tracks_.size(); ++i)
      most = std::max(most, uint64_t(static_cast<unsigned __int128>(tracks_[i].unread) * 1000 / d_.tracks[i].timeScale));
    const double after = std::min(afterTheLast_ * 1000, double(INT64_MAX / 2));
    return int64_t(std::min<uint64_t>(most, INT64_MAX / 2)) + std::llround(after);
  }
  const std::vector<Track>& Tracks() const { return tracks_; }
  // The bytes of silence the sound's gaps point at, and what they are.
  int64_t SilenceBytes() const { return silenceBytes_; }
  uint8_t SilenceByte() const { return silenceByte_; }

  // A fragment did not follow the one before it by its own numbers, or
  // the tracks disagree on how long the recording is by their time scales.
  bool Disagrees() const {
    if (disagrees_) return true;
    // Over the fragments that hold every track, the tracks last as long as
    // each other, but for a packet at either end.
    double shortest = -1, longest = 0;
    for (const double seconds : spans_) {
      if (seconds <= 0) continue;
      shortest = shortest < 0 ? seconds : std::min(shortest, seconds);
      longest = std::max(longest, seconds);
    }
    return shortest > 0 && longest - shortest > std::max(0.25, longest / 200);
  }

 private:
  bool Fail(const char* why) {
    if (error_ && error_->empty()) *error_ = why;
    return false;
  }

  double Seconds(uint64_t time, size_t track) const { return double(time) / d_.tracks[track].timeScale; }
  uint64_t Time(double seconds, size_t track) const {
    const double time = seconds * d_.tracks[track].timeScale;
    return time >= double(kMaxMediaTime) ? kMaxMediaTime : time > 0 ? uint64_t(std::llround(time)) : 0;
  }

  // How long a fragment lasts as it says, by its longest track.
  double Span(const FragmentHeader& f) const {
    double span = 0;
    for (const TrackFragment& tf : f.Tracks()) span = std::max(span, Seconds(tf.length, tf.track));
    return span;
  }

  // The lowest rate a fragment of the recording had, this one included;
  // 0 when none says.
  double LowRate(const Kept& k) const {
    const double span = Span(k.header);
    const double own = span > 0 ? double(k.FileBytes()) / span : 0;
    if (lowRate_ <= 0) return own;
    return own > 0 ? std::min(own, lowRate_) : lowRate_;
  }

  // `start` of a track fragment follows what came before: not before the
  // end of its track, not later than the latest any track reached plus
  // what the `gap` bytes stepped over could hold.
  bool Proves(size_t track, uint64_t start, int64_t gap, double lowRate) const {
    const Track& t = tracks_[track];
    if (start < t.end) return false;
    double latest = std::max(Seconds(t.end, track), clock_);
    if (gap > 0) {
      if (lowRate <= 0) return false;
      latest += kRateSlack * double(gap) / lowRate;
    }
    return Seconds(start, track) <= latest + 0.5 / d_.tracks[track].timeScale;
  }

  // Whether a fragment with nothing stepped over before it follows the one
  // before by its own numbers: its sequence number the next, and each of
  // its tracks' start where that track's samples ended.
  void Follow(const Kept& k) {
    const uint32_t sequence = k.header.Sequence();
    if (committed_ && k.gapBytes == 0) {
      if (sequence != sequence_ + 1) disagrees_ = true;
      for (const TrackFragment& tf : k.header.Tracks())
        if (tf.timed && ownEnds_[tf.track] && tf.startTime != *ownEnds_[tf.track]) disagrees_ = true;
    }
    committed_ = true;
    sequence_ = sequence;
    // How long its tracks say it lasts, each by its own time scale.
    if (k.header.Tracks().size() == d_.tracks.size())
      for (const TrackFragment& tf : k.header.Tracks()) spans_[tf.track] += Seconds(tf.length, tf.track);
    for (const TrackFragment& tf : k.header.Tracks())
      ownEnds_[tf.track] = tf.timed ? std::optional<uint64_t>(tf.startTime + tf.length) : std::nullopt;
  }

  // `start` of a track fragment is where the next fragment's own numbers
  // say it is: the next in sequence, that track's start right where this
  // one's samples end. Bytes lost before it (removed, not only spoiled)
  // then tell nothing of its time; two headers that agree do.
  // Only as far as the fragment before it and those its sequence number
  // says are missing could have lasted: a jump of the times further than
  // that is not the recording's time.
  bool FollowedBy(const Kept& k, const TrackFragment& tf, const Kept* next) const {
    if (!next || tf.startTime < tracks_[tf.track].end || next->header.Sequence() != k.header.Sequence() + 1)
      return false;
    const uint64_t skipped = committed_ && k.header.Sequence() > sequence_ + 1 ? k.header.Sequence() - sequence_ - 1 : 0;
    if (committed_ && Seconds(tf.startTime - tracks_[tf.track].end, tf.track) > double(skipped + 1) * longest_ * 1.5)
      return false;
    for (const TrackFragment& n : next->header.Tracks())
      if (n.track == tf.track) return n.timed && n.startTime == tf.startTime + tf.length;
    return false;
  }

  // Whether `k` follows the last fragment kept: its sequence number the
  // next (or, past stepped-over bytes, a later one no further than those
  // bytes could have held fragments), or else each of its tracks starting
  // right where the last kept samples of that track ended.
  bool Follows(const Kept& k, int64_t gapBytes) const {
    if (!committed_) return true;
    const uint64_t sequence = k.header.Sequence();
    const uint64_t missing = smallest_ > 0 ? uint64_t(gapBytes / smallest_) * 2 + 2 : 2;
    if (gapBytes == 0 ? sequence == uint64_t(sequence_) + 1
                      : sequence > sequence_ && sequence - sequence_ - 1 <= missing)
      return true;
    bool timed = false;
    for (const TrackFragment& tf : k.header.Tracks()) {
      if (!tf.timed || !ownEnds_[tf.track] || tf.startTime != *ownEnds_[tf.track]) return false;
      timed = true;
    }
    return timed;
  }

  // A track fragment's start lies further ahead of where its track's kept
  // samples end than the recording's own time could: than the bytes
  // stepped over could have held, and the fragments its sequence number
  // says are missing (and the one before) could have lasted.
  bool FarAhead(const Kept& k, const TrackFragment& tf, double lowRate) const {
    const uint64_t end = tracks_[tf.track].end;
    if (!committed_ || !tf.timed || tf.startTime <= end) return false;
    const uint64_t sequence = k.header.Sequence();
    const uint64_t skipped = sequence > uint64_t(sequence_) + 1 ? sequence - sequence_ - 1 : 0;
    double allowed = double(std::min<uint64_t>(skipped, 1u << 20) + 1) * longest_ * 1.5;
    if (k.gapBytes > 0 && lowRate > 0) allowed += kRateSlack * double(k.gapBytes) / lowRate;
    return Seconds(tf.startTime - end, tf.track) > allowed;
  }

  // Its times run far ahead of what was kept, and the next fragment's, or
  // the last one left out's, agree with them: a time line of its own (an
  // older recording's fragments), not damage to one fragment's times,
  // which the fragments beside it would not agree with.
  bool OfAnotherTimeLine(const Kept& k, const Kept* next) const {
    const double lowRate = LowRate(k);
    for (const TrackFragment& tf : k.header.Tracks()) {
      if (!FarAhead(k, tf, lowRate)) continue;
      if (strayEnds_[tf.track] && *strayEnds_[tf.track] == tf.startTime) return true;
      if (!next || next->header.Sequence() != k.header.Sequence() + 1) continue;
      for (const TrackFragment& n : next->header.Tracks())
        if (n.track == tf.track && n.timed && n.startTime == tf.startTime + tf.length) return true;
    }
    return false;
  }

  bool Take(const Kept& given, const Kept* next) {
    const int64_t gapBytes = given.gapBytes + carried_;
    std::optional<Kept> joined;
    if (gapBytes != given.gapBytes) joined.emplace(Kept{FragmentHeader(given.header), gapBytes});
    const Kept& k = joined ? *joined : given;
    if (!Follows(k, gapBytes) || OfAnotherTimeLine(k, next)) {
      carried_ = gapBytes + given.FileBytes();
      leftOut_ = true;
      for (const TrackFragment& tf : given.header.Tracks())
        strayEnds_[tf.track] = tf.timed ? std::optional<uint64_t>(tf.startTime + tf.length) : std::nullopt;
      return true;
    }
    carried_ = 0;
    return Commit(k, next);
  }

  bool Commit(const Kept& k, const Kept* next) {
    const std::vector<TrackFragment>& fragments = k.header.Tracks();
    // Where each track fragment starts.
    const double lowRate = LowRate(k);
    std::vector<bool> proven(fragments.size());
    double gap = -1;
    for (size_t i = 0; i < fragments.size(); ++i) {
      const TrackFragment& tf = fragments[i];
      proven[i] = tf.timed && (Proves(tf.track, tf.startTime, k.gapBytes, lowRate) || FollowedBy(k, tf, next));
      if (proven[i]) gap = std::max(gap, Seconds(tf.startTime - tracks_[tf.track].end, tf.track));
    }
    Follow(k);
    if (gap < 0) {
      // Nothing to go by but the bytes stepped over, at the recording's rate.
      const double rate = seconds_ > 0 ? double(bytes_) / seconds_ : lowRate;
      gap = k.gapBytes > 0 && rate > 0 ? double(k.gapBytes) / rate : 0;
    }
    // How long each lasts: until the next fragment's start, or for the
    // last, no longer than its other tracks or any fragment before it.
    std::vector<uint64_t> starts(fragments.size()), lengths(fragments.size());
    for (size_t i = 0; i < fragments.size(); ++i) {
      const TrackFragment& tf = fragments[i];
      starts[i] = proven[i] ? tf.startTime : std::min(kMaxMediaTime, tracks_[tf.track].end + Time(gap, tf.track));
      lengths[i] = tf.length;
    }
    for (size_t i = 0; i < fragments.size(); ++i) {
      const TrackFragment& tf = fragments[i];
      if (d_.tracks[tf.track].frames) continue;  // its lengths are its bytes
      const TrackFragment* after = nullptr;
      if (next)
        for (const TrackFragment& n : next->header.Tracks())
          if (n.track == tf.track && n.timed) after = &n;
      if (after && after->startTime > starts[i] && after->startTime < starts[i] + lengths[i]) {
        lengths[i] = after->startTime - starts[i];
      } else if (!after) {
        double most = longest_;
        for (size_t j = 0; j < fragments.size(); ++j)
          if (j != i) most = std::max(most, Seconds(fragments[j].length, fragments[j].track));
        if (most > 0 && Seconds(lengths[i], tf.track) > most) lengths[i] = Time(most, tf.track);
      }
    }
    double span = 0;
    for (size_t i = 0; i < fragments.size(); ++i) {
      const TrackFragment& tf = fragments[i];
      if (!StartAt(tf.track, starts[i], k.gapBytes)) return false;
      if (!AddRuns(k.header, tf, lengths[i])) return false;
      clock_ = std::max(clock_, Seconds(tracks_[tf.track].end, tf.track));
      span = std::max(span, Seconds(lengths[i], tf.track));
    }
    if (span > 0) {
      const double rate = double(k.FileBytes()) / span;
      lowRate_ = lowRate_ > 0 ? std::min(lowRate_, rate) : rate;
      bytes_ += k.FileBytes();
      smallest_ = smallest_ > 0 ? std::min(smallest_, k.FileBytes()) : k.FileBytes();
      seconds_ += span;
      longest_ = std::max(longest_, span);
    }
    return true;
  }

  // A track's next fragment starts at `at`, after `gapBytes` stepped over:
  // a gap since its last sample is closed by silence (PCM sound) or by that
  // sample lasting until then, and said lost when damage was stepped over.
  bool StartAt(size_t track, uint64_t at, int64_t gapBytes) {
    Track& t = tracks_[track];
    const DeclaredTrack& declared = d_.tracks[track];
    if (gapBytes > 0 && at > t.end) t.unread = std::min(kMaxMediaTime, t.unread + (at - t.end));
    // PCM sound never has a frame stretched over a gap: silence carries it
    // (its length is bounded by the bytes stepped over or the fragments
    // missing, as its start was proven).
    const bool silence = declared.frames && t.size > 0 && at > t.end && at - t.end <= UINT32_MAX - t.samples;
    if (t.entries == 0) {
      t.start = t.end = at;
    } else if (silence) {
      // Silence carries the gap, each frame lasting one tick as before, so
      // that its table stays whole chunks.
      const uint64_t frames = at - t.end;
      const uint64_t chunk = std::max<uint64_t>(1, kSilenceChunkBytes / t.size);
      silenceBytes_ = std::max(silenceBytes_, int64_t(std::min(frames, chunk) * t.size));
      silenceByte_ = declared.silence;
      t.AddSilence(frames, chunk, uint64_t(silenceAt_), t.chunks.empty() ? 1 : t.chunks.back().description);
    } else if (at > t.end) {
      t.Lengthen(at - t.end);
      t.end = at;
    }
    return true;
  }

  // The samples of a track fragment, lasting `length` together: when that
  // is less than they say, what is too much comes off the one sample that
  // stands out, or else is shared out evenly.
  bool AddRuns(const FragmentHeader& f, const TrackFragment& tf, uint64_t length) {
    Track& t = tracks_[tf.track];
    const DeclaredTrack& declared = d_.tracks[tf.track];
    const uint64_t excess = tf.length - length;
    const bool outlier = excess > 0 && tf.longest > excess && tf.longest - excess >= tf.second / 2;
    const uint64_t count = std::max<uint64_t>(tf.samples, 1);
    bool trimmed = false;
    uint64_t index = 0;
    const auto lengthOf = [&](uint32_t given) -> uint32_t {
      const uint64_t n = index++;
      if (excess == 0) return given;
      if (outlier) {
        if (trimmed || given != tf.longest) return given;
        trimmed = true;
        return uint32_t(given - excess);
      }
      return uint32_t(length / count + (n < length % count ? 1 : 0));
    };
    for (const FragmentRun& run : tf.runs) {
      if (samples_ + run.count > kMaxMovieSamples) return Fail("the tracks claim too many samples");
      samples_ += run.count;
      Reader r(f.Bytes().data(), run.records, f.Bytes().size());
      Chunk chunk{uint64_t(run.start), 0, tf.defaults.description};
      for (uint32_t i = 0; i < run.count; ++i) {
        uint32_t duration = (run.flags & 0x100) ? r.U32() : tf.defaults.duration;
        const uint32_t size = (run.flags & 0x200) ? r.U32() : tf.defaults.size;
        const uint32_t sampleFlags = (run.flags & 0x400) ? r.U32() : i == 0 ? run.firstFlags : tf.defaults.flags;
        int64_t offset = 0;
        if (run.flags & 0x800) offset = run.version == 0 ? int64_t(r.U32()) : int64_t(int32_t(r.U32()));
        if (declared.frames) {
          if (t.size == 0) t.size = size / duration;
          if (t.samples + duration > UINT32_MAX) return Fail("a track claims too many samples");
          t.samples += duration;
          t.AddFrames(duration);
          chunk.samples += duration;
        } else {
          duration = lengthOf(duration);
          if (t.entries == 0) t.firstOffset = offset;
          t.AddTime(duration);
          t.AddSize(size);
          t.AddOffset(int32_t(offset));
          t.composed = t.composed || offset != 0;
          t.negative = t.negative || offset < 0;
          if (!(sampleFlags & kNonSyncSample)) t.syncs.push_back(uint32_t(t.entries + 1));
          ++t.samples;
          ++chunk.samples;
        }
        ++t.entries;
        t.end += duration;
      }
      t.chunks.push_back(chunk);
      t.lastChunk = std::max(t.lastChunk, chunk.offset);
    }
    return true;
  }

  const MovieDeclaration& d_;
  std::vector<Track> tracks_;
  std::vector<std::optional<uint64_t>> ownEnds_;  // where each track's last kept samples end, by its own clock
  std::vector<std::optional<uint64_t>> strayEnds_;  // the same of the last fragment left out
  uint32_t sequence_ = 0;  // of the last kept fragment
  bool committed_ = false;
  bool disagrees_ = false;
  std::vector<double> spans_;  // each track's seconds, over the fragments that hold every track
  int64_t silenceAt_;
  int64_t silenceBytes_ = 0;
  uint8_t silenceByte_ = 0;
  std::string* error_;
  std::optional<Kept> pending_;
  uint64_t samples_ = 0;  // of all tracks, as the fragments give them
  double clock_ = 0;  // the latest any track reached, in seconds
  double lowRate_ = 0;  // the lowest bytes a second of a kept fragment
  double longest_ = 0;  // the longest kept fragment, in seconds
  int64_t bytes_ = 0;  // of the kept fragments
  double seconds_ = 0;  // of the kept fragments
  double afterTheLast_ = 0;  // seconds of the damage after the last
  int64_t smallest_ = 0;  // the fewest bytes of a kept fragment
  int64_t carried_ = 0;  // bytes stepped over or left out since the last kept fragment
  bool leftOut_ = false;
};

// `value` in `to` units from `from` units, rounded up or down; false past 63 bits.
bool Rescale(uint64_t value, uint32_t to, uint32_t from, bool up, uint64_t* out) {
  const unsigned __int128 scaled = (static_cast<unsigned __int128>(value) * to + (up ? from - 1 : 0)) / from;
  if (scaled > uint64_t(INT64_MAX)) return false;
  *out = uint64_t(scaled);
  return true;
}

// `box` (mvhd, tkhd or mdhd) written again with `duration`; version 1 where a
// field needs 64 bits.
bool WriteWithDuration(Writer& w, const Bytes& m, const Box& b, uint64_t duration) {
  Reader r(m.data(), size_t(b.Body()), size_t(b.End()));
  const auto [version, flags] = VersionAndFlags(r);
  const bool wide = version == 1;
  const uint64_t created = wide ? r.U64() : r.U32();
  const uint64_t modified = wide ? r.U64() : r.U32();
  const bool track = b.type == Tag("tkhd");
  // A track with samples is one the writer put in the movie, enabled,
  // whatever damage made of those flags.
  const uint32_t shownFlags = track ? flags | 0x000003 : flags;
  const uint32_t first = r.U32();  // time scale, or the track's number
  const uint32_t reserved = track ? r.U32() : 0;
  if (wide) r.U64();
  else r.U32();
  if (r.Failed() || version > 1) return false;
  const bool wideNow = duration > UINT32_MAX || created > UINT32_MAX || modified > UINT32_MAX;
  const size_t begun = w.Begin(b.type);
  w.FullBox(wideNow ? 1 : 0, shownFlags);
  auto time = [&](uint64_t v) { wideNow ? w.U64(v) : w.U32(uint32_t(v)); };
  time(created);
  time(modified);
  w.U32(first);
  if (track) w.U32(reserved);
  time(duration);
  w.Bytes(m.data() + r.At(), size_t(b.End()) - r.At());
  w.End(begun);
  return true;
}

void CopyBox(Writer& w, const Bytes& m, const Box& b) { w.Bytes(m.data() + b.at, size_t(b.size)); }

// How a track's samples fill the plain movie's time.
struct TrackTimes {
  uint64_t media = 0;  // the media's length, in its own time scale
  uint64_t delay = 0;  // before its first sample, in the movie's
  uint64_t shown = 0;  // its samples' length, in the movie's
  uint64_t Total() const { return delay + shown; }
};

bool TimesOf(const Track& t, uint32_t timeScale, uint32_t movieScale, TrackTimes* times) {
  times->media = t.end - t.start;
  return Rescale(t.start, movieScale, timeScale, false, &times->delay) &&
         Rescale(times->media, movieScale, timeScale, true, &times->shown) && times->Total() <= uint64_t(INT64_MAX);
}

void WriteEdits(Writer& w, const Track& t, const TrackTimes& times) {
  const bool wide = times.Total() > UINT32_MAX || t.firstOffset < 0;
  const size_t edts = w.Begin(Tag("edts"));
  const size_t elst = w.Begin(Tag("elst"));
  w.FullBox(wide ? 1 : 0, 0);
  w.U32(times.delay > 0 ? 2 : 1);
  auto entry = [&](uint64_t length, int64_t mediaTime) {
    if (wide) {
      w.U64(length);
      w.U64(uint64_t(mediaTime));
    } else {
      w.U32(uint32_t(length));
      w.U32(uint32_t(mediaTime));
    }
    w.U32(0x00010000);  // rate 1
  };
  if (times.delay > 0) entry(times.delay, -1);  // nothing shown until the track starts
  entry(times.shown, t.firstOffset);
  w.End(elst);
  w.End(edts);
}

void WriteSampleTable(Writer& w, const Bytes& m, const Box& stbl, const Track& t, bool frames) {
  const size_t begun = w.Begin(Tag("stbl"));
  Box stsd;
  Child(m, stbl, Tag("stsd"), &stsd);
  CopyBox(w, m, stsd);

  size_t box = w.Begin(Tag("stts"));
  w.FullBox(0, 0);
  w.U32(uint32_t(t.times.size()));
  for (const auto& [count, length] : t.times) {
    w.U32(count);
    w.U32(length);
  }
  w.End(box);

  if (!frames && t.syncs.size() < t.samples) {
    box = w.Begin(Tag("stss"));
    w.FullBox(0, 0);
    w.U32(uint32_t(t.syncs.size()));
    for (const uint32_t n : t.syncs) w.U32(n);
    w.End(box);
  }

  if (t.composed) {
    box = w.Begin(Tag("ctts"));
    w.FullBox(t.negative ? 1 : 0, 0);
    w.U32(uint32_t(t.offsets.size()));
    for (const auto& [count, offset] : t.offsets) {
      w.U32(count);
      w.U32(uint32_t(offset));
    }
    w.End(box);
  }

  // Runs of chunks alike in samples and description.
  box = w.Begin(Tag("stsc"));
  w.FullBox(0, 0);
  const size_t countAt = w.Out().size();
  w.U32(0);
  uint32_t runs = 0;
  for (size_t i = 0; i < t.chunks.size(); ++i) {
    const Chunk& c = t.chunks[i];
    if (i > 0 && c.samples == t.chunks[i - 1].samples && c.description == t.chunks[i - 1].description) continue;
    w.U32(uint32_t(i + 1));
    w.U32(c.samples);
    w.U32(c.description);
    ++runs;
  }
  for (int i = 0; i < 4; ++i) w.Out()[countAt + size_t(i)] = uint8_t(runs >> (24 - 8 * i));
  w.End(box);

  box = w.Begin(Tag("stsz"));
  w.FullBox(0, 0);
  w.U32(t.sizesVary ? 0 : t.size);
  w.U32(uint32_t(t.samples));
  for (const uint32_t size : t.sizes) w.U32(size);
  w.End(box);

  const bool wide = t.lastChunk > UINT32_MAX;
  box = w.Begin(wide ? Tag("co64") : Tag("stco"));
  w.FullBox(0, 0);
  w.U32(uint32_t(t.chunks.size()));
  for (const Chunk& c : t.chunks) wide ? w.U64(c.offset) : w.U32(uint32_t(c.offset));
  w.End(box);
  w.End(begun);
}

bool WriteTrack(Writer& w, const Bytes& m, const Box& trak, const Track& t, bool frames, const TrackTimes& times) {
  bool ok = true;
  const size_t begun = w.Begin(Tag("trak"));
  boxes::ForEachBox(m, size_t(trak.Body()), size_t(trak.End()), [&](const Box& b) {
    if (b.type == Tag("tkhd")) {
      ok = WriteWithDuration(w, m, b, times.Total());
      WriteEdits(w, t, times);
    } else if (b.type == Tag("mdia")) {
      const size_t mdia = w.Begin(b.type);
      boxes::ForEachBox(m, size_t(b.Body()), size_t(b.End()), [&](const Box& c) {
        if (c.type == Tag("mdhd")) {
          ok = ok && WriteWithDuration(w, m, c, times.media);
        } else if (c.type == Tag("minf")) {
          const size_t minf = w.Begin(c.type);
          boxes::ForEachBox(m, size_t(c.Body()), size_t(c.End()), [&](const Box& e) {
            if (e.type == Tag("stbl")) WriteSampleTable(w, m, e, t, frames);
            else CopyBox(w, m, e);
            return true;
          });
          w.End(minf);
        } else {
          CopyBox(w, m, c);
        }
        return true;
      });
      w.End(mdia);
    } else if (b.type != Tag("edts")) {
      CopyBox(w, m, b);
    }
    return ok;
  });
  w.End(begun);
  return ok;
}

// The movie box of the plain movie: the declaration's, its sample tables
// filled, its lengths set, its fragment declaration dropped.
bool WriteMovieBox(const MovieDeclaration& d, const std::vector<Track>& tracks, PlainIndex* index,
                   std::string* error) {
  const Bytes& m = d.movieBox;
  std::vector<TrackTimes> times(tracks.size());
  uint64_t longest = 0;
  for (size_t i = 0; i < tracks.size(); ++i) {
    if (tracks[i].entries == 0) continue;
    if (!TimesOf(tracks[i], d.tracks[i].timeScale, d.timeScale, &times[i])) {
      *error = "a track's length is out of range";
      return false;
    }
    longest = std::max(longest, times[i].Total());
  }
  Writer w;
  const size_t moov = w.Begin(Tag("moov"));
  size_t track = 0;
  bool ok = true;
  Box whole{Tag("moov"), 0, 0, int64_t(m.size())};
  Reader head(m.data(), 0, m.size());
  whole.header = head.U32() == 1 ? 16 : 8;
  boxes::ForEachBox(m, size_t(whole.header), m.size(), [&](const Box& b) {
    if (b.type == Tag("mvhd")) {
      ok = WriteWithDuration(w, m, b, longest);
    } else if (b.type == Tag("trak")) {
      const size_t i = track++;
      // A track that never got a sample is left out, as a plain writer does.
      if (tracks[i].entries > 0) ok = WriteTrack(w, m, b, tracks[i], d.tracks[i].frames, times[i]);
    } else if (b.type != Tag("mvex")) {
      CopyBox(w, m, b);
    }
    return ok;
  });
  w.End(moov);
  if (!ok) {
    *error = "the movie box cannot be written again";
    return false;
  }
  index->movieBox = std::move(w.Out());
  index->durationMs = int64_t(longest * 1000 / d.timeScale);
  return true;
}

// The bytes written from `from` to `to`: its data, less the zeros the last
// of it ends in (a file lengthened and never written reads as zeros to the
// end of its last page; a hole has none).
int64_t WrittenBytes(int fd, int64_t from, int64_t to) {
  int64_t end = from;
  int64_t bytes = boxes::DataBytes(fd, from, to, &end);
  std::vector<uint8_t> block(64 << 10);
  for (int64_t looked = 0; end > from && looked < (int64_t(1) << 20);) {
    const int64_t take = std::min<int64_t>({end - from, int64_t(block.size())});
    if (!boxes::ReadAt(fd, block.data(), size_t(take), end - take)) break;
    int64_t zeros = 0;
    while (zeros < take && block[size_t(take - 1 - zeros)] == 0) ++zeros;
    bytes -= zeros;
    end -= zeros;
    looked += take;
    if (zeros < take) break;
  }
  return std::max<int64_t>(bytes, 0);
}

std::string ReadError(const char* what) {
  return std::string(what) + ": " + (errno ? std::strerror(errno) : "the file ends early");
}

}  // namespace

bool BuildPlainIndex(int fd, int64_t length, PlainIndex* index, std::string* errorOut) {
  std::string ignored;
  std::string* error = errorOut ? errorOut : &ignored;
  error->clear();
  auto fail = [&](const std::string& why) {
    if (error->empty()) *error = why;
    return false;
  };
  *index = PlainIndex{};
  RecordingWalk walk(fd, length);
  if (!walk.ReadHead()) {
    if (walk.Failed()) return fail(ReadError("the recording cannot be read"));
    return fail("no movie box that declares fragments");
  }
  // The media data header goes over the reserved bytes, and the file type
  // is the writer's again where damage changed it.
  index->headerAt = kFileTypeBytes;
  if (!walk.Marks().type) index->fileType.assign(std::begin(kWriterFileType), std::end(kWriterFileType));
  IndexBuilder builder(walk.Declaration(), length, error);
  int64_t reached = walk.MovieBoxEnd();
  RecordingWalk::Item item;
  while (walk.Next(&item)) {
    reached = item.data.End();
    if (!builder.Add({walk.TakeFragment(), item.gapBytes})) return false;
  }
  if (walk.Failed()) return fail(ReadError("the recording cannot be read"));
  if (!builder.Finish()) return false;
  // Damage after the last whole fragment: its time is said lost, and that
  // of fragments left out after the last one kept. What a writer killed at
  // work leaves there (a fragment begun) is not.
  // A hole there, or zeros to the end (a file lengthened and not yet
  // written when the program was killed), held nothing.
  builder.AfterTheLast(walk.KeepsTail() ? WrittenBytes(fd, reached, length) : 0);
  index->unreadMs = builder.UnreadMs();
  index->disagrees = builder.Disagrees();
  index->leftOut = builder.LeftOut();
  index->silenceBytes = builder.SilenceBytes();
  index->silenceByte = builder.SilenceByte();
  bool any = false;
  for (const Track& t : builder.Tracks()) any = any || t.entries > 0;
  if (!any) return fail("not one sample");
  return WriteMovieBox(walk.Declaration(), builder.Tracks(), index, error);
}

namespace {

// A plain movie's movie box: its length, and tracks that each have samples.
bool ReadPlainMovieBox(const Bytes& m, int64_t* durationMs) {
  Reader head(m.data(), 0, m.size());
  const size_t header = head.U32() == 1 ? 16 : 8;
  uint32_t scale = 0;
  uint64_t duration = 0;
  int tracks = 0;
  const bool walked = boxes::ForEachBox(m, header, m.size(), [&](const Box& b) {
    if (b.type == Tag("mvex")) return false;
    if (b.type == Tag("mvhd")) {
      Reader r(m.data(), size_t(b.Body()), size_t(b.End()));
      const uint8_t version = VersionAndFlags(r).first;
      r.Skip(version == 1 ? 16 : 8);
      scale = r.U32();
      duration = version == 1 ? r.U64() : r.U32();
      return !r.Failed() && version <= 1;
    }
    if (b.type != Tag("trak")) return true;
    Box mdia, minf, stbl, stsz, chunks;
    if (!Child(m, b, Tag("mdia"), &mdia) || !Child(m, mdia, Tag("minf"), &minf) ||
        !Child(m, minf, Tag("stbl"), &stbl) || !Child(m, stbl, Tag("stsz"), &stsz) ||
        !(Child(m, stbl, Tag("stco"), &chunks) || Child(m, stbl, Tag("co64"), &chunks)))
      return false;
    Reader r(m.data(), size_t(stsz.Body()), size_t(stsz.End()));
    r.Skip(8);
    Reader c(m.data(), size_t(chunks.Body()), size_t(chunks.End()));
    c.Skip(4);
    const bool filled = r.U32() > 0 && c.U32() > 0 && !r.Failed() && !c.Failed();
    tracks += filled ? 1 : 0;
    return filled;
  });
  if (!walked || scale == 0 || tracks == 0) return false;
  *durationMs = int64_t(std::min<uint64_t>(duration, uint64_t(INT64_MAX) / 1000) * 1000 / scale);
  return true;
}

}  // namespace

bool IsWholePlainMovie(int fd, int64_t* durationMs) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  boxes::TopLevel top(fd, st.st_size);
  Box box;
  int64_t reached = 0;
  bool movie = false;
  Bytes m;
  while (top.Next(&box)) {
    reached = box.End();
    if (box.type == Tag("moof")) return false;
    if (box.type != Tag("moov")) continue;
    if (movie || !boxes::ReadWhole(fd, box, kMaxIndexBoxBytes, &m) || !ReadPlainMovieBox(m, durationMs)) return false;
    movie = true;
  }
  return movie && !top.Failed() && reached == st.st_size;
}

}  // namespace media
