/*
 * Builds a plain movie's index from a fragmented recording, and tests files for being plain or
 * fragmented movies. BuildPlainIndex walks the recording's top-level boxes, and ReadDeclaration
 * reads the first movie box into a Declaration of tracks and their fragment defaults. IndexBuilder
 * then reads each fragment's track fragments and runs into each Track's run-length time, offset,
 * size, sync and chunk tables. WriteMovieBox rewrites the kept movie box with fresh sample tables,
 * durations and edit lists, and drops its 'mvex'. The builder fills the Declaration's tracks in
 * place, so it must finish before WriteMovieBox reads them.
 */
#include "PlainIndex.h"

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <limits>
#include <map>
#include <utility>

#include "MovieBoxes.h"
#include "RecordingWalk.h"

namespace media {
namespace {

using boxes::Box;
using boxes::Reader;
using boxes::Tag;
using boxes::Writer;
using Bytes = std::vector<uint8_t>;

// A sample flags bit: when it is clear, the sample's number is added to the track's sync samples.
constexpr uint32_t kNonSyncSample = 0x00010000;
// Past this a media time could overflow once a sample's length is added.
constexpr uint64_t kMaxMediaTime = uint64_t(1) << 62;

// What a track's samples are when a fragment does not say (its 'trex').
struct Defaults {
  // A 1-based index into the track's sample descriptions; ReadTrackFragment rejects 0 and anything
  // above Track::descriptions.
  uint32_t description = 1;
  uint32_t duration = 0;
  uint32_t size = 0;
  uint32_t flags = 0;
};

// One run of samples, written as one chunk of the plain index: its first byte in the file, its
// sample count (frames for frame-counted sound) and its sample description.
struct Chunk {
  uint64_t offset;
  uint32_t samples;
  uint32_t description;
};

// Filled first by ReadTrack from a 'trak' box, then by IndexBuilder as runs arrive, and read by
// the sample table writer; entries and samples differ only for sound counted in frames.
struct Track {
  uint32_t id = 0;
  uint32_t timeScale = 0;
  // The entry count of 'stsd'; a fragment's description index must lie in 1..descriptions.
  uint32_t descriptions = 0;
  // PCM sound as the mov muxer marks it (one 'stts' entry: no samples, each
  // lasting 1): a plain movie counts one sample per frame.
  bool frames = false;
  Defaults defaults;

  uint64_t entries = 0;  // samples as the fragments give them
  uint64_t samples = 0;  // samples of the plain index (frames for PCM)
  std::vector<std::pair<uint32_t, uint32_t>> times;  // 'stts': count, length
  std::vector<std::pair<uint32_t, int32_t>> offsets;  // 'ctts': count, offset
  bool composed = false;  // a composition offset other than 0
  // Some composition offset is below 0, which makes the written 'ctts' version 1.
  bool negative = false;
  uint32_t size = 0;  // every sample's, while they are alike
  bool sizesVary = false;
  std::vector<uint32_t> sizes;  // each sample's, once they differ
  // Sample numbers are 1-based, as 'stss' stores them.
  std::vector<uint32_t> syncs;  // numbers of the samples that are sync samples
  std::vector<Chunk> chunks;
  // A value above UINT32_MAX makes the chunk offset table 'co64' instead of 'stco'.
  uint64_t lastChunk = 0;  // the largest chunk offset
  uint64_t unread = 0;  // media time lost to damage between fragments
  uint64_t start = 0;  // media time of the first sample
  uint64_t end = 0;  // media time where the last one ends
  // The composition offset of the track's first sample; the edit list starts the track's media
  // there.
  int64_t firstOffset = 0;

  // Extends the last 'stts' entry when its length matches and its count can still grow, else
  // starts a new one: lengths 20, 20, 30 give (2, 20) and (1, 30).
  void AddTime(uint32_t length) {
    if (!times.empty() && times.back().second == length && times.back().first < UINT32_MAX) ++times.back().first;
    else times.emplace_back(1, length);
  }
  // The last sample lasts `more` longer (until the next fragment's start).
  bool Lengthen(uint64_t more) {
    // Needs at least one entry. Only the last sample grows: with (3, 100) and more = 20 the entry
    // splits into (2, 100) and (1, 120). Returns false, leaving the table unchanged, when the new
    // length would not fit 32 bits.
    auto& [count, length] = times.back();
    if (more > UINT32_MAX - length) return false;
    const uint32_t longer = uint32_t(length + more);
    if (count == 1) {
      length = longer;
    } else {
      --count;
      times.emplace_back(1, longer);
    }
    return true;
  }
  // PCM frames, each lasting 1.
  void AddFrames(uint32_t count) {
    // Merges only into an entry that also holds frames of length 1, and only when the sum still
    // fits 32 bits.
    if (!times.empty() && times.back().second == 1 && times.back().first <= UINT32_MAX - count)
      times.back().first += count;
    else times.emplace_back(count, 1);
  }
  // Run-length coding like AddTime, for 'ctts'.
  void AddOffset(int32_t offset) {
    if (!offsets.empty() && offsets.back().second == offset && offsets.back().first < UINT32_MAX)
      ++offsets.back().first;
    else offsets.emplace_back(1, offset);
  }
  // Called before entries is incremented, so entries counts the earlier samples. While all sizes
  // agree only `size` is kept. Sizes 10, 10, 12 fill the list with two 10s when the 12 arrives,
  // then push 12.
  void AddSize(uint32_t bytes) {
    if (entries == 0) size = bytes;
    if (!sizesVary && bytes != size) {
      sizesVary = true;
      sizes.assign(size_t(entries), size);
    }
    if (sizesVary) sizes.push_back(bytes);
  }
};

// The first movie box's bytes and what was read from them. Tracks keep the 'trak' order, so
// WriteMovieBox can pair them with those boxes again by position.
struct Declaration {
  Bytes movieBox;
  uint32_t timeScale = 0;
  std::vector<Track> tracks;  // in the order of their 'trak' boxes
  bool fragments = false;  // 'mvex'
};

// The first child of `parent` of `type`.
bool Child(const Bytes& data, const Box& parent, uint32_t type, Box* found) {
  // The walk stops at the first match; on false, *found is left untouched.
  bool got = false;
  boxes::ForEachBox(data, size_t(parent.Body()), size_t(parent.End()), [&](const Box& b) {
    if (b.type != type) return true;
    *found = b;
    got = true;
    return false;
  });
  return got;
}

// The version and flags of a full box, its fields after them in `r`.
std::pair<uint8_t, uint32_t> FullBox(Reader& r) {
  // One 32-bit word holds both: the version in its top byte and the flags in the low 24 bits.
  const uint32_t v = r.U32();
  return {uint8_t(v >> 24), v & 0xFFFFFFu};
}

// Needs the header, media header, handler, media information, sample table and sample description
// boxes. Returns false on any missing box, a version above 1, a media time scale of 0 or no sample
// descriptions.
bool ReadTrack(const Bytes& m, const Box& trak, Track* t) {
  Box tkhd, mdia, mdhd, hdlr, minf, stbl, stsd, stts;
  if (!Child(m, trak, Tag("tkhd"), &tkhd) || !Child(m, trak, Tag("mdia"), &mdia) ||
      !Child(m, mdia, Tag("mdhd"), &mdhd) || !Child(m, mdia, Tag("hdlr"), &hdlr) ||
      !Child(m, mdia, Tag("minf"), &minf) || !Child(m, minf, Tag("stbl"), &stbl) ||
      !Child(m, stbl, Tag("stsd"), &stsd))
    return false;
  Reader r(m.data(), size_t(tkhd.Body()), size_t(tkhd.End()));
  const uint8_t version = FullBox(r).first;
  // Skips the creation and modification times: 4 bytes each in version 0, 8 in version 1.
  r.Skip(version == 1 ? 16 : 8);
  t->id = r.U32();
  if (r.Failed() || version > 1) return false;
  Reader media(m.data(), size_t(mdhd.Body()), size_t(mdhd.End()));
  const uint8_t mediaVersion = FullBox(media).first;
  media.Skip(mediaVersion == 1 ? 16 : 8);
  t->timeScale = media.U32();
  if (media.Failed() || mediaVersion > 1 || t->timeScale == 0) return false;
  Reader handler(m.data(), size_t(hdlr.Body()), size_t(hdlr.End()));
  // Skips the version/flags word and the 4 bytes before the handler type.
  handler.Skip(8);
  const bool sound = handler.U32() == Tag("soun");
  Reader descriptions(m.data(), size_t(stsd.Body()), size_t(stsd.End()));
  FullBox(descriptions);
  t->descriptions = descriptions.U32();
  if (handler.Failed() || descriptions.Failed() || t->descriptions == 0) return false;
  // Only a sound track whose 'stts' has exactly one entry, of count 0 and length 1, is counted in
  // frames.
  if (sound && Child(m, stbl, Tag("stts"), &stts)) {
    Reader times(m.data(), size_t(stts.Body()), size_t(stts.End()));
    FullBox(times);
    const uint32_t entries = times.U32(), count = times.U32(), length = times.U32();
    t->frames = !times.Failed() && entries == 1 && count == 0 && length == 1;
  }
  return true;
}

// Reads the whole movie box into memory, bounded by kMaxIndexBoxBytes, and walks the copy with
// offsets from its own start, which is why `whole` sits at 0.
bool ReadDeclaration(int fd, const Box& moov, Declaration* d) {
  if (!boxes::ReadWhole(fd, moov, kMaxIndexBoxBytes, &d->movieBox)) return false;
  const Bytes& m = d->movieBox;
  const Box whole{moov.type, 0, moov.header, moov.size};
  bool header = false;
  std::vector<std::pair<uint32_t, Defaults>> extends;
  const bool walked = boxes::ForEachBox(m, size_t(whole.Body()), size_t(whole.End()), [&](const Box& b) {
    if (b.type == Tag("mvhd")) {
      Reader r(m.data(), size_t(b.Body()), size_t(b.End()));
      const uint8_t version = FullBox(r).first;
      r.Skip(version == 1 ? 16 : 8);
      d->timeScale = r.U32();
      header = !r.Failed() && version <= 1 && d->timeScale != 0;
      // An unreadable 'mvhd' stops the whole walk.
      return header;
    }
    if (b.type == Tag("trak")) {
      Track t;
      if (!ReadTrack(m, b, &t)) return false;
      // Two tracks with one id would leave fragments ambiguous, so a duplicate fails the walk.
      for (const Track& other : d->tracks)
        if (other.id == t.id) return false;
      d->tracks.push_back(t);
    } else if (b.type == Tag("mvex")) {
      d->fragments = true;
      return boxes::ForEachBox(m, size_t(b.Body()), size_t(b.End()), [&](const Box& e) {
        if (e.type != Tag("trex")) return true;
        Reader r(m.data(), size_t(e.Body()), size_t(e.End()));
        FullBox(r);
        const uint32_t id = r.U32();
        Defaults defaults;
        defaults.description = r.U32();
        defaults.duration = r.U32();
        defaults.size = r.U32();
        defaults.flags = r.U32();
        extends.emplace_back(id, defaults);
        return !r.Failed();
      });
    }
    return true;
  });
  // Defaults are matched after the walk because 'mvex' may come before or after the 'trak' boxes.
  // A 'trex' naming no track is ignored, and a later one for the same id wins.
  for (const auto& [id, defaults] : extends)
    for (Track& t : d->tracks)
      if (t.id == id) t.defaults = defaults;
  return walked && header && !d->tracks.empty();
}

// Reads every fragment, in file order, into the Declaration's tracks. samples_ and the error text
// last across fragments; claimed_ and afterDamage_ hold for one fragment only.
class IndexBuilder {
 public:
  IndexBuilder(Declaration& d, std::string* error) : d_(d), error_(error) {}

  // One fragment: its header in `moof` (read from `moofBox`), its data in
  // the media data box `mdat`; `afterDamage`: fragments were lost before it.
  bool ReadFragment(const Bytes& moof, const Box& moofBox, const Box& mdat, bool afterDamage) {
    // The first track fragment's data defaults to the fragment header's start; later ones default
    // to where the previous one's last run ended.
    int64_t dataEnd = moofBox.at;
    bool first = true;
    afterDamage_ = afterDamage;
    // Overlapping runs are checked only within one fragment.
    claimed_.clear();
    const Box whole{moofBox.type, 0, moofBox.header, moofBox.size};
    // A failure inside usually sets a more precise reason first; Fail then keeps that one.
    return boxes::ForEachBox(moof, size_t(whole.Body()), size_t(whole.End()), [&](const Box& b) {
             if (b.type != Tag("traf")) return true;
             const bool ok = ReadTrackFragment(moof, b, moofBox.at, mdat, first, &dataEnd);
             first = false;
             return ok;
           }) ||
           Fail("a fragment's header is not whole");
  }

  bool Fail(const char* why) {
    // Keeps the first reason, so later and more general failures do not overwrite it.
    if (error_ && error_->empty()) *error_ = why;
    return false;
  }

  // The most of any track's time that damage kept from being read.
  int64_t UnreadMs() const {
    uint64_t most = 0;
    for (const Track& t : d_.tracks)
      most = std::max(most, uint64_t(static_cast<unsigned __int128>(t.unread) * 1000 / t.timeScale));
    return int64_t(std::min<uint64_t>(most, INT64_MAX));
  }

 private:
  Track* Find(uint32_t id) {
    for (Track& t : d_.tracks)
      if (t.id == id) return &t;
    return nullptr;
  }

  // The fragment's 'tfhd' overrides the track's defaults for this fragment only, and 'tfdt' places
  // it in time. Each 'trun' then appends samples, in box order.
  bool ReadTrackFragment(const Bytes& m, const Box& traf, int64_t moofAt, const Box& mdat, bool first,
                         int64_t* dataEnd) {
    Box tfhd, tfdt;
    if (!Child(m, traf, Tag("tfhd"), &tfhd)) return Fail("a track fragment without its header");
    Reader r(m.data(), size_t(tfhd.Body()), size_t(tfhd.End()));
    const uint32_t flags = FullBox(r).second;
    Track* t = Find(r.U32());
    if (!t) return Fail("a fragment of a track the movie does not have");
    Defaults defaults = t->defaults;
    // Data offsets count from the fragment header's start for the first track fragment or when
    // flag 0x020000 is set. Otherwise they count from where the previous track fragment's data
    // ended.
    int64_t base = first || (flags & 0x020000) ? moofAt : *dataEnd;
    if (flags & 0x000001) {
      const uint64_t offset = r.U64();
      // An explicit base may not lie past the media data box's end.
      if (offset > uint64_t(mdat.End())) return Fail("a fragment's data lies past the file");
      base = int64_t(offset);
    }
    if (flags & 0x000002) defaults.description = r.U32();
    if (flags & 0x000008) defaults.duration = r.U32();
    if (flags & 0x000010) defaults.size = r.U32();
    if (flags & 0x000020) defaults.flags = r.U32();
    if (r.Failed()) return Fail("a track fragment's header is cut short");
    if (defaults.description == 0 || defaults.description > t->descriptions)
      return Fail("a fragment names a sample description the track does not have");
    if (Child(m, traf, Tag("tfdt"), &tfdt)) {
      Reader time(m.data(), size_t(tfdt.Body()), size_t(tfdt.End()));
      const uint8_t version = FullBox(time).first;
      const uint64_t at = version == 1 ? time.U64() : time.U32();
      if (time.Failed() || at > kMaxMediaTime) return Fail("a fragment's start time is out of range");
      // Lost to damage: since the last sample, or since the start for a track
      // whose first fragments were lost.
      if (afterDamage_ && at > t->end) t->unread = std::min(kMaxMediaTime, t->unread + (at - t->end));
      // Any later start also stretches the track's last sample across the gap, whether damage
      // caused it or not.
      if (!StartAt(*t, at)) return Fail("a fragment's start time is out of range");
    }
    // A run without its own data offset continues where the previous run of this track fragment
    // ended.
    int64_t runEnd = base;
    // Each run's end is stored in *dataEnd and becomes the next track fragment's default base.
    return boxes::ForEachBox(m, size_t(traf.Body()), size_t(traf.End()), [&](const Box& b) {
      if (b.type != Tag("trun")) return true;
      if (!ReadRun(m, b, *t, defaults, base, mdat, &runEnd)) return false;
      *dataEnd = runEnd;
      return true;
    });
  }

  // A fragment's media time: a gap since the last sample is closed by that
  // sample lasting until then.
  static bool StartAt(Track& t, uint64_t at) {
    // The first fragment with samples to come sets both start and end. A time before end changes
    // nothing. A later one stretches the last sample: with end 1000 and at 1200, the last sample
    // gains 200.
    if (t.entries == 0) {
      t.start = t.end = at;
    } else if (at > t.end) {
      if (!t.Lengthen(at - t.end)) return false;
      t.end = at;
    }
    return true;
  }

  // The header, the record table and the data bounds are checked before the loop, so what the loop
  // stores stays bounded by bytes actually present in the file.
  bool ReadRun(const Bytes& m, const Box& trun, Track& t, const Defaults& defaults, int64_t base, const Box& mdat,
               int64_t* runEnd) {
    Reader r(m.data(), size_t(trun.Body()), size_t(trun.End()));
    const auto [version, flags] = FullBox(r);
    const uint32_t count = r.U32();
    int64_t start = *runEnd;
    // The data offset is signed and relative to base.
    if (flags & 0x001) start = base + int32_t(r.U32());
    const uint32_t firstFlags = (flags & 0x004) ? r.U32() : defaults.flags;
    if (r.Failed()) return Fail("a run's header is cut short");
    if (count == 0) return true;
    // Each per-sample field present (flags 0x100 to 0x800) adds 4 bytes to a record, so flags
    // 0x300 give 8-byte records.
    const size_t recordBytes = 4 * size_t(std::popcount(flags & 0xF00u));
    // Dividing instead of multiplying keeps the check itself from overflowing.
    if (recordBytes > 0 && count > r.Left() / recordBytes) return Fail("a run claims more samples than it holds");
    // The run must start inside the media data box's body.
    if (start < mdat.Body() || start > mdat.End()) return Fail("a run's data lies outside its fragment's data");
    // The bytes from the run's start to the end of the media data, which every sample must fit
    // into.
    const uint64_t room = uint64_t(mdat.End() - start);
    // Every sample has at least a byte of data in the file.
    if (count > room || (!(flags & 0x200) && (defaults.size == 0 || count > room / defaults.size)))
      return Fail("a run claims more samples than its fragment's data can hold");
    // The cap counts the samples of every track together, across all fragments.
    if (samples_ + count > kMaxMovieSamples) return Fail("the tracks claim too many samples");
    samples_ += count;
    Chunk chunk{uint64_t(start), 0, defaults.description};
    uint64_t bytes = 0;
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t length = (flags & 0x100) ? r.U32() : defaults.duration;
      const uint32_t size = (flags & 0x200) ? r.U32() : defaults.size;
      const uint32_t sampleFlags = (flags & 0x400) ? r.U32() : i == 0 ? firstFlags : defaults.flags;
      int64_t offset = 0;
      // Version 0 offsets are unsigned and version 1 offsets signed.
      if (flags & 0x800) offset = version == 0 ? int64_t(r.U32()) : int64_t(int32_t(r.U32()));
      if (r.Failed()) return Fail("a run is cut short");
      // Sizes are summed as they come; a zero size, or a total past room, fails.
      if (size == 0 || (bytes += size) > room) return Fail("a run's samples lie past its fragment's data");
      // Only a version 0 offset can exceed this.
      if (offset > INT32_MAX) return Fail("a composition offset is out of range");
      if (t.frames) {
        // Sound counted in frames: each packet is whole frames of one size.
        if (length == 0 || size % length != 0) return Fail("sound packets that are not whole frames");
        // The first packet fixes the frame size: 4096 bytes lasting 1024 frames give 4 bytes per
        // frame, and every later packet must match it.
        if (t.size == 0) t.size = size / length;
        if (size / length != t.size) return Fail("sound frames of different sizes");
        // The frame count must fit 32 bits because 'stsz' writes it as one.
        if (t.samples + length > UINT32_MAX) return Fail("a track claims too many samples");
        t.samples += length;
        t.AddFrames(length);
        chunk.samples += length;
      } else {
        if (t.entries == 0) t.firstOffset = offset;
        t.AddTime(length);
        t.AddSize(size);
        t.AddOffset(int32_t(offset));
        t.composed = t.composed || offset != 0;
        t.negative = t.negative || offset < 0;
        // Sample numbers are 1-based, so the track's first sample is 1.
        if (!(sampleFlags & kNonSyncSample)) t.syncs.push_back(uint32_t(t.entries + 1));
        ++t.samples;
        ++chunk.samples;
      }
      // entries counts packets even for frame-counted tracks, so it tells whether the track got
      // any sample at all.
      ++t.entries;
      // end advances by each sample's length in either case.
      t.end += length;
    }
    // Runs of any tracks that share bytes would make an index larger than
    // the data it stands for.
    if (!Claim(start, start + int64_t(bytes))) return Fail("runs claim the same bytes");
    // Each run becomes one chunk of the plain index.
    t.chunks.push_back(chunk);
    t.lastChunk = std::max(t.lastChunk, chunk.offset);
    *runEnd = start + int64_t(bytes);
    return true;
  }

  // The bytes from `from` to `to` of this fragment's data, for one run only.
  bool Claim(int64_t from, int64_t to) {
    const auto next = claimed_.lower_bound(from);
    if (next != claimed_.end() && next->first < to) return false;
    if (next != claimed_.begin() && std::prev(next)->second > from) return false;
    claimed_.emplace(from, to);
    return true;
  }

  Declaration& d_;
  std::string* error_;
  uint64_t samples_ = 0;  // of all tracks, as the fragments give them
  bool afterDamage_ = false;
  std::map<int64_t, int64_t> claimed_;  // the current fragment's runs: start, end
};

// `value` in `to` units from `from` units, rounded up or down; false past 63 bits.
bool Rescale(uint64_t value, uint32_t to, uint32_t from, bool up, uint64_t* out) {
  // The 128-bit product keeps any 64-bit value exact, and rounding up adds from - 1 first. 1001
  // units at 90000 rescaled into 600 give 6 rounded down and 7 rounded up.
  const unsigned __int128 scaled = (static_cast<unsigned __int128>(value) * to + (up ? from - 1 : 0)) / from;
  if (scaled > uint64_t(INT64_MAX)) return false;
  *out = uint64_t(scaled);
  return true;
}

// `box` (mvhd, tkhd or mdhd) written again with `duration`; version 1 where a
// field needs 64 bits.
bool WriteWithDuration(Writer& w, const Bytes& m, const Box& b, uint64_t duration) {
  // Reads the fields up to the old duration, writes them back with the new duration, then copies
  // every byte after the old duration unchanged.
  Reader r(m.data(), size_t(b.Body()), size_t(b.End()));
  const auto [version, flags] = FullBox(r);
  const bool wide = version == 1;
  const uint64_t created = wide ? r.U64() : r.U32();
  const uint64_t modified = wide ? r.U64() : r.U32();
  const bool track = b.type == Tag("tkhd");
  const uint32_t first = r.U32();  // time scale, or the track's number
  const uint32_t reserved = track ? r.U32() : 0;
  if (wide) r.U64();
  else r.U32();
  if (r.Failed() || version > 1) return false;
  // Version 1 is chosen whenever any of the three times exceeds 32 bits, else version 0, whatever
  // the box had.
  const bool wideNow = duration > UINT32_MAX || created > UINT32_MAX || modified > UINT32_MAX;
  const size_t begun = w.Begin(b.type);
  w.FullBox(wideNow ? 1 : 0, flags);
  auto time = [&](uint64_t v) { wideNow ? w.U64(v) : w.U32(uint32_t(v)); };
  time(created);
  time(modified);
  w.U32(first);
  if (track) w.U32(reserved);
  time(duration);
  // Copies the rest from where the reader stopped.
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

// The delay rounds down and the shown length rounds up. Returns false when either value or their
// sum passes 63 bits.
bool TimesOf(const Track& t, uint32_t movieScale, TrackTimes* times) {
  times->media = t.end - t.start;
  return Rescale(t.start, movieScale, t.timeScale, false, &times->delay) &&
         Rescale(times->media, movieScale, t.timeScale, true, &times->shown) && times->Total() <= uint64_t(INT64_MAX);
}

// An empty edit with media time -1 covers the delay when there is one. One edit then shows the
// whole media from the first sample's composition offset. Fields are 64 bits when the total
// exceeds 32 bits or that offset is negative.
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

// Writes stsd, stts, stss, ctts, stsc, stsz, then stco or co64, from the track's gathered tables;
// the sample description box is copied as is.
void WriteSampleTable(Writer& w, const Bytes& m, const Box& stbl, const Track& t) {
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

  // Left out when every sample is a sync sample, and always left out for frame-counted sound.
  if (!t.frames && t.syncs.size() < t.samples) {
    box = w.Begin(Tag("stss"));
    w.FullBox(0, 0);
    w.U32(uint32_t(t.syncs.size()));
    for (const uint32_t n : t.syncs) w.U32(n);
    w.End(box);
  }

  if (t.composed) {
    box = w.Begin(Tag("ctts"));
    // Version 1 when any offset is negative.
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
  // The entry count is known only after chunks are merged, so a 0 is written here and patched
  // below.
  const size_t countAt = w.Out().size();
  w.U32(0);
  uint32_t runs = 0;
  for (size_t i = 0; i < t.chunks.size(); ++i) {
    const Chunk& c = t.chunks[i];
    // Chunks of 5, 5 and 3 samples, all with description 1, give entries (1, 5, 1) and (3, 3, 1);
    // first-chunk numbers are 1-based.
    if (i > 0 && c.samples == t.chunks[i - 1].samples && c.description == t.chunks[i - 1].description) continue;
    w.U32(uint32_t(i + 1));
    w.U32(c.samples);
    w.U32(c.description);
    ++runs;
  }
  // Writes runs big-endian over the placeholder.
  for (int i = 0; i < 4; ++i) w.Out()[countAt + size_t(i)] = uint8_t(runs >> (24 - 8 * i));
  w.End(box);

  box = w.Begin(Tag("stsz"));
  w.FullBox(0, 0);
  // A 0 here announces the per-sample list that follows. For frame-counted sound that list is
  // empty and size is each frame's bytes.
  w.U32(t.sizesVary ? 0 : t.size);
  w.U32(uint32_t(t.samples));
  for (const uint32_t size : t.sizes) w.U32(size);
  w.End(box);

  // co64 is needed once any chunk starts past 32 bits.
  const bool wide = t.lastChunk > UINT32_MAX;
  box = w.Begin(wide ? Tag("co64") : Tag("stco"));
  w.FullBox(0, 0);
  w.U32(uint32_t(t.chunks.size()));
  for (const Chunk& c : t.chunks) wide ? w.U64(c.offset) : w.U32(uint32_t(c.offset));
  w.End(box);
  w.End(begun);
}

// Copies the 'trak' box child by child, rewriting the tkhd and mdhd durations and the sample
// table. The new edit list goes right after tkhd and any old 'edts' is dropped. A failed tkhd
// rewrite stops the walk.
bool WriteTrack(Writer& w, const Bytes& m, const Box& trak, const Track& t, const TrackTimes& times) {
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
            if (e.type == Tag("stbl")) WriteSampleTable(w, m, e, t);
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
bool WriteMovieBox(const Declaration& d, PlainIndex* index, std::string* error) {
  const Bytes& m = d.movieBox;
  // Indexed like d.tracks; tracks with no entries keep zeros and are skipped.
  std::vector<TrackTimes> times(d.tracks.size());
  uint64_t longest = 0;
  for (size_t i = 0; i < d.tracks.size(); ++i) {
    if (d.tracks[i].entries == 0) continue;
    if (!TimesOf(d.tracks[i], d.timeScale, &times[i])) {
      *error = "a track's length is out of range";
      return false;
    }
    longest = std::max(longest, times[i].Total());
  }
  Writer w;
  const size_t moov = w.Begin(Tag("moov"));
  size_t track = 0;
  bool ok = true;
  // The movie box is in memory on its own, so it sits at 0; a size field of 1 means a 64-bit size
  // and a 16-byte header.
  Box whole{Tag("moov"), 0, 0, int64_t(m.size())};
  Reader head(m.data(), 0, m.size());
  whole.header = head.U32() == 1 ? 16 : 8;
  boxes::ForEachBox(m, size_t(whole.header), m.size(), [&](const Box& b) {
    if (b.type == Tag("mvhd")) {
      ok = WriteWithDuration(w, m, b, longest);
    } else if (b.type == Tag("trak")) {
      // 'trak' boxes are paired with tracks by position, the order in which ReadDeclaration pushed
      // them.
      const size_t i = track++;
      // A track that never got a sample is left out, as a plain writer does.
      if (d.tracks[i].entries > 0) ok = WriteTrack(w, m, b, d.tracks[i], times[i]);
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
  // The movie's length in milliseconds, rounded down.
  index->durationMs = int64_t(longest * 1000 / d.timeScale);
  return true;
}

// An errno of 0 means the walk stopped without a system error, which is reported as the file
// ending early.
std::string ReadError(const char* what) {
  return std::string(what) + ": " + (errno ? std::strerror(errno) : "the file ends early");
}

}  // namespace

// Boxes before the movie box decide only whether there is room for the 16-byte media data header
// right after the file type. After the movie box every fragment is read, and a second movie box
// fails.
bool BuildPlainIndex(int fd, int64_t length, PlainIndex* index, std::string* errorOut) {
  std::string ignored;
  // With no caller string, errors go to a local one, so both this function and the builder can
  // always write a reason.
  std::string* error = errorOut ? errorOut : &ignored;
  error->clear();
  // Keeps the first reason set, whether it came from this function or from the builder.
  auto fail = [&](const std::string& why) {
    if (error->empty()) *error = why;
    return false;
  };
  RecordingWalk walk(fd, length);
  RecordingWalk::Item item;
  if (!walk.Next(&item) || item.box.type != Tag("ftyp")) return fail("not a movie file");
  index->headerAt = item.box.End();
  Declaration d;
  bool declared = false, room = false;
  IndexBuilder builder(d, error);
  int64_t reached = item.box.End();
  while (walk.Next(&item)) {
    const Box& box = item.box;
    // For a fragment the reach includes its media data, so `reached` ends at the last byte the
    // walk covered.
    reached = item.fragment ? item.data.End() : box.End();
    if (!declared) {
      if (box.type == Tag("moov")) {
        if (!ReadDeclaration(fd, box, &d) || !d.fragments) return fail("its movie box does not declare fragments");
        declared = true;
        // A movie box right after the file type makes room itself, since its head can be
        // overwritten.
        room = room || box.at == index->headerAt;
      } else if (box.type == Tag("moof")) {
        return fail("a fragment comes before the movie box");
      } else if (box.at == index->headerAt && box.size >= 16) {
        // Only a 'free' or 'skip' box of at least 16 bytes directly after the file type makes
        // room.
        room = box.type == Tag("free") || box.type == Tag("skip");
      }
      continue;
    }
    if (item.fragment) {
      if (!builder.ReadFragment(walk.FragmentHeader(), box, item.data, item.afterDamage)) return false;
    } else if (box.type == Tag("moov")) {
      return fail("a second movie box among the fragments");
    }
  }
  if (walk.Failed()) return fail(ReadError("the recording cannot be read"));
  if (!declared) return fail("no movie box");
  if (!room) return fail("no room for the media data header after the file type");
  // Bytes past the last item fail unless walk.KeepsTail() is true.
  if (reached != length && !walk.KeepsTail()) return fail("the fragments are not whole");
  index->unreadMs = builder.UnreadMs();
  bool any = false;
  for (const Track& t : d.tracks) any = any || t.entries > 0;
  // A movie with no sample in any track has nothing to index.
  if (!any) return fail("not one sample");
  return WriteMovieBox(d, index, error);
}

namespace {

// A plain movie's movie box: its length, and tracks that each have samples.
bool ReadPlainMovieBox(const Bytes& m, int64_t* durationMs) {
  // A size field of 1 means a 64-bit size and a 16-byte header.
  Reader head(m.data(), 0, m.size());
  const size_t header = head.U32() == 1 ? 16 : 8;
  uint32_t scale = 0;
  uint64_t duration = 0;
  int tracks = 0;
  const bool walked = boxes::ForEachBox(m, header, m.size(), [&](const Box& b) {
    // Any fragment declaration means the movie is not plain.
    if (b.type == Tag("mvex")) return false;
    if (b.type == Tag("mvhd")) {
      Reader r(m.data(), size_t(b.Body()), size_t(b.End()));
      const uint8_t version = FullBox(r).first;
      r.Skip(version == 1 ? 16 : 8);
      scale = r.U32();
      duration = version == 1 ? r.U64() : r.U32();
      return !r.Failed() && version <= 1;
    }
    if (b.type != Tag("trak")) return true;
    Box mdia, minf, stbl, stsz, chunks;
    // Each track needs 'stsz' and either 'stco' or 'co64'; one with no samples or no chunks fails
    // the whole box.
    if (!Child(m, b, Tag("mdia"), &mdia) || !Child(m, mdia, Tag("minf"), &minf) ||
        !Child(m, minf, Tag("stbl"), &stbl) || !Child(m, stbl, Tag("stsz"), &stsz) ||
        !(Child(m, stbl, Tag("stco"), &chunks) || Child(m, stbl, Tag("co64"), &chunks)))
      return false;
    Reader r(m.data(), size_t(stsz.Body()), size_t(stsz.End()));
    // Skips the version/flags word and the uniform sample size to reach the sample count.
    r.Skip(8);
    Reader c(m.data(), size_t(chunks.Body()), size_t(chunks.End()));
    // Skips the version/flags word to reach the chunk count.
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

// Every top-level box must be whole and end exactly at the file's size; a fragment or a second
// movie box fails.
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

// Only the first movie box is read. A fragment before it gives false, as does a file with no movie
// box.
bool DeclaresFragments(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  boxes::TopLevel top(fd, st.st_size);
  Box box;
  while (top.Next(&box)) {
    if (box.type == Tag("moof")) return false;
    if (box.type != Tag("moov")) continue;
    Declaration d;
    return ReadDeclaration(fd, box, &d) && d.fragments;
  }
  return false;
}

}  // namespace media
