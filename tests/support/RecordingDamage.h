#pragma once
// Damage to a good recording's leftover (bytes spoiled, removed or
// inserted, one place or several), and what its recovery must give: every
// fragment the damage did not touch in the index, each where its own start
// time puts it; the movie as long as its kept fragments and the seconds
// said lost, within one fragment; those seconds within one fragment of the
// seconds of the fragments the damage touched and cost; every byte of the
// leftover still in the movie
// (its file type box may be the writer's again). The leftover is read here
// by a box reader of its own, not the recovery's. Used by the tests and by
// the recovery's fuzz harness.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace recordingdamage {

inline uint64_t Be(const std::string& b, size_t at, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes && at + size_t(i) < b.size(); ++i) v = v << 8 | uint8_t(b[at + size_t(i)]);
  return v;
}

inline void PutBe(std::string& b, size_t at, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b[at + size_t(i)] = char(v >> (8 * (bytes - 1 - i)));
}

struct Box {
  std::string type;
  size_t at = 0, body = 0, end = 0;
};

// The boxes in [at, end), as far as they are whole.
inline std::vector<Box> Boxes(const std::string& b, size_t at, size_t end) {
  std::vector<Box> found;
  while (end - at >= 8) {
    uint64_t size = Be(b, at, 4);
    size_t header = 8;
    if (size == 1) {
      if (end - at < 16) break;
      size = Be(b, at + 8, 8);
      header = 16;
    }
    if (size < header || size > end - at) break;
    found.push_back({b.substr(at + 4, 4), at, at + header, at + size_t(size)});
    at += size_t(size);
  }
  return found;
}

// The first of `type`, or none.
inline std::optional<Box> Find(const std::vector<Box>& boxes, const std::string& type) {
  for (const Box& box : boxes)
    if (box.type == type) return box;
  return std::nullopt;
}

// Where things are in one fragment of a good leftover.
struct Fragment {
  size_t at = 0, end = 0;  // its header's start, its data's end
  size_t dataAt = 0;  // its media data box
  std::vector<size_t> runs;  // where each run's data starts
  std::vector<size_t> starts;  // each track fragment's start time box
  std::vector<size_t> tables;  // each run's box
  std::vector<size_t> headers;  // each track fragment's header box
  size_t pictureDurationAt = 0;  // the picture track's default length, 0 when none
  std::vector<size_t> lengths;  // each track fragment's default sample length, 0 when none
  std::vector<size_t> sizes;  // each track fragment's default sample size, 0 when none
  size_t pictureRun = 0;  // where the picture track's first run's data starts, 0 when none
  double start = 0, seconds = 0;  // by the picture track's clock
  uint64_t startTicks = 0;  // its start in the picture track's time scale
};

struct Leftover {
  std::string bytes;
  size_t headerAt = 0;  // where the finish's media data header goes
  std::vector<Fragment> fragments;
  double seconds = 0;  // of all its fragments
  double longest = 0;  // the longest fragment
};

// The fragments of a good leftover: its file type, reserved box and movie
// box, then fragments (a header and its data), each run placed by an offset.
inline Leftover Read(const std::string& bytes) {
  Leftover l;
  l.bytes = bytes;
  const std::vector<Box> top = Boxes(bytes, 0, bytes.size());
  if (top.empty() || top[0].type != "ftyp") return l;
  l.headerAt = top[0].end;
  uint32_t picture = 0, scale = 0, defaultLength = 0;
  if (const std::optional<Box> moov = Find(top, "moov")) {
    for (const Box& trak : Boxes(bytes, moov->body, moov->end)) {
      if (trak.type != "trak") continue;
      const std::vector<Box> in = Boxes(bytes, trak.body, trak.end);
      const std::optional<Box> tkhd = Find(in, "tkhd");
      const std::optional<Box> mdia = Find(in, "mdia");
      if (!tkhd || !mdia) continue;
      const std::vector<Box> media = Boxes(bytes, mdia->body, mdia->end);
      const std::optional<Box> hdlr = Find(media, "hdlr");
      const std::optional<Box> mdhd = Find(media, "mdhd");
      if (!hdlr || !mdhd || bytes.substr(hdlr->body + 8, 4) != "vide") continue;
      const bool wide = uint8_t(bytes[tkhd->body]) == 1;
      picture = uint32_t(Be(bytes, tkhd->body + 4 + (wide ? 16 : 8), 4));
      scale = uint32_t(Be(bytes, mdhd->body + 4 + (uint8_t(bytes[mdhd->body]) == 1 ? 16 : 8), 4));
    }
    if (const std::optional<Box> mvex = Find(Boxes(bytes, moov->body, moov->end), "mvex"))
      for (const Box& trex : Boxes(bytes, mvex->body, mvex->end))
        if (trex.type == "trex" && Be(bytes, trex.body + 4, 4) == picture)
          defaultLength = uint32_t(Be(bytes, trex.body + 12, 4));
  }
  if (scale == 0) return l;
  for (size_t i = 0; i + 1 < top.size(); ++i) {
    if (top[i].type != "moof" || top[i + 1].type != "mdat") continue;
    Fragment f;
    f.at = top[i].at;
    f.dataAt = top[i + 1].at;
    f.end = top[i + 1].end;
    uint64_t length = 0;
    for (const Box& traf : Boxes(bytes, top[i].body, top[i].end)) {
      if (traf.type != "traf") continue;
      const std::vector<Box> in = Boxes(bytes, traf.body, traf.end);
      const std::optional<Box> tfhd = Find(in, "tfhd");
      if (!tfhd) continue;
      f.headers.push_back(tfhd->at);
      const uint32_t flags = uint32_t(Be(bytes, tfhd->body, 4)) & 0xFFFFFF;
      const bool isPicture = Be(bytes, tfhd->body + 4, 4) == picture;
      size_t field = tfhd->body + 8;
      uint64_t base = f.at;
      if (flags & 0x1) {
        base = Be(bytes, field, 8);
        field += 8;
      }
      if (flags & 0x2) field += 4;
      uint32_t each = defaultLength;
      f.lengths.push_back((flags & 0x8) ? field : 0);
      if (flags & 0x8) {
        if (isPicture) f.pictureDurationAt = field;
        each = uint32_t(Be(bytes, field, 4));
        field += 4;
      }
      f.sizes.push_back((flags & 0x10) ? field : 0);
      if (const std::optional<Box> tfdt = Find(in, "tfdt")) {
        f.starts.push_back(tfdt->at);
        const bool wide = uint8_t(bytes[tfdt->body]) == 1;
        if (isPicture) {
          f.startTicks = Be(bytes, tfdt->body + 4, wide ? 8 : 4);
          f.start = double(f.startTicks) / scale;
        }
      }
      for (const Box& trun : in) {
        if (trun.type != "trun") continue;
        f.tables.push_back(trun.at);
        const uint32_t runFlags = uint32_t(Be(bytes, trun.body, 4)) & 0xFFFFFF;
        const uint32_t count = uint32_t(Be(bytes, trun.body + 4, 4));
        size_t record = trun.body + 8;
        if (runFlags & 0x1) {
          f.runs.push_back(size_t(base + uint64_t(int64_t(int32_t(Be(bytes, record, 4))))));
          if (isPicture && f.pictureRun == 0) f.pictureRun = f.runs.back();
          record += 4;
        }
        if (runFlags & 0x4) record += 4;
        const size_t recordBytes = 4 * size_t(__builtin_popcount(runFlags & 0xF00));
        for (uint32_t s = 0; s < count; ++s, record += recordBytes)
          if (isPicture) length += (runFlags & 0x100) ? Be(bytes, record, 4) : each;
      }
    }
    f.seconds = double(length) / scale;
    l.seconds += f.seconds;
    l.longest = std::max(l.longest, f.seconds);
    l.fragments.push_back(f);
  }
  return l;
}

// One change: the `length` bytes at `at` given as `with`, which may be
// longer (bytes inserted), shorter (bytes removed) or empty.
struct Edit {
  size_t at = 0;
  size_t length = 0;
  std::string with;
};

// A damage: one change, and maybe more (`also`), none of them over
// another's bytes.
struct Damage {
  std::string name;
  size_t at = 0;
  size_t length = 0;
  std::string with;
  std::vector<Edit> also;
};

inline Damage Replace(std::string name, size_t at, size_t length, std::string with) {
  return {std::move(name), at, length, std::move(with), {}};
}
inline Damage Zeros(std::string name, size_t at, size_t length) {
  return {std::move(name), at, length, std::string(length, '\0'), {}};
}
inline Damage FlipBit(std::string name, const std::string& b, size_t at, int bit) {
  return {std::move(name), at, 1, std::string(1, char(uint8_t(b[at]) ^ (1u << bit))), {}};
}
inline Damage Insert(std::string name, size_t at, std::string bytes) {
  return {std::move(name), at, 0, std::move(bytes), {}};
}
inline Damage Remove(std::string name, size_t at, size_t length) { return {std::move(name), at, length, {}, {}}; }
// The big-endian number of `bytes` at `at` given the value `v`.
inline Damage Number(std::string name, size_t at, int bytes, uint64_t v) {
  std::string with(size_t(bytes), '\0');
  PutBe(with, 0, v, bytes);
  return {std::move(name), at, size_t(bytes), with, {}};
}
// Two damages at once.
inline Damage Both(const Damage& a, const Damage& b) {
  Damage d = a;
  d.name = a.name + ", and " + b.name;
  d.also.push_back({b.at, b.length, b.with});
  d.also.insert(d.also.end(), b.also.begin(), b.also.end());
  return d;
}

// Its changes, from the first in the file on.
inline std::vector<Edit> Edits(const Damage& d) {
  std::vector<Edit> edits = d.also;
  edits.push_back({d.at, d.length, d.with});
  std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.at < b.at; });
  return edits;
}

// Its changes lie apart: none over another's bytes.
inline bool Apart(const Damage& d) {
  const std::vector<Edit> edits = Edits(d);
  for (size_t i = 1; i < edits.size(); ++i)
    if (edits[i].at < edits[i - 1].at + edits[i - 1].length || edits[i].at == edits[i - 1].at) return false;
  return true;
}

inline std::string Apply(const std::string& good, const Damage& d) {
  std::string b = good;
  const std::vector<Edit> edits = Edits(d);
  for (auto e = edits.rbegin(); e != edits.rend(); ++e) b.replace(e->at, e->length, e->with);
  return b;
}

// The bytes a change changed: of those it gives in place of as many, from
// the first that differs to the last.
inline std::pair<size_t, size_t> Changed(const std::string& good, const Edit& e) {
  if (e.with.size() != e.length) return {e.at, e.at + e.length};
  size_t from = 0, to = e.length;
  while (from < to && good[e.at + from] == e.with[from]) ++from;
  while (to > from && good[e.at + to - 1] == e.with[to - 1]) --to;
  return {e.at + from, e.at + to};
}

// The fragments a damage touched: bytes it changed lie in them (an
// insertion: it lies inside one, not between two).
inline bool Touched(const Leftover& good, const Fragment& f, const Damage& d) {
  for (const Edit& e : Edits(d)) {
    if (e.length == 0 && !e.with.empty()) {
      if (f.at < e.at && e.at < f.end) return true;
      continue;
    }
    const auto [from, to] = Changed(good.bytes, e);
    if (from < f.end && f.at < to) return true;
  }
  return false;
}

// Where the good leftover's byte `at` is once the damage is made.
inline size_t Moved(size_t at, const Damage& d) {
  size_t moved = at;
  for (const Edit& e : Edits(d))
    if (at >= e.at + e.length) moved = moved + e.with.size() - e.length;
  return moved;
}

// The damaged leftover's size.
inline size_t SizeAfter(const std::string& good, const Damage& d) {
  size_t size = good.size();
  for (const Edit& e : Edits(d)) size = size + e.with.size() - e.length;
  return size;
}

// What the recovery gave.
struct Recovered {
  bool made = false;
  std::string movieBox;  // the movie's index
  int64_t keptBytes = 0;  // of the leftover, kept before the index
  int64_t durationMs = 0;
  int64_t unreadMs = 0;
  // It said a part does not agree with the rest (a time scale, a fragment
  // out of its order): its length need not be its fragments'.
  bool disagrees = false;
};

// What a movie made of `leftover` holds: its index, and how much of the
// leftover it keeps as it was (all but the media data header, and the file
// type box, which may be `asWritten` again), or -1 when something of that
// changed. Silence may follow the leftover's bytes in its media data box.
inline Recovered WhatTheMovieHolds(const std::string& movie, const std::string& leftover, size_t headerAt,
                                   const std::string& asWritten = {}) {
  Recovered r;
  r.made = true;
  size_t dataEnd = 0;
  for (const Box& b : Boxes(movie, 0, movie.size())) {
    if (b.type == "moov") r.movieBox = movie.substr(b.at, b.end - b.at);
    if (b.type == "mdat" && b.at == headerAt) dataEnd = b.end;
  }
  const size_t kept = std::min(dataEnd, leftover.size());
  r.keptBytes = int64_t(kept);
  const bool head = movie.compare(0, headerAt, leftover, 0, headerAt) == 0 ||
                    (asWritten.size() >= headerAt && movie.compare(0, headerAt, asWritten, 0, headerAt) == 0);
  if (kept < headerAt + 16 || !head ||
      movie.compare(headerAt + 16, kept - headerAt - 16, leftover, headerAt + 16, kept - headerAt - 16) != 0)
    r.keptBytes = -1;
  return r;
}

// The start of each picture chunk in a movie box (by its offset), in ticks
// of the picture track's time scale: its edit list's delay and its samples'
// lengths before it; and how far from a whole tick that can be (the delay
// is in the movie's time scale).
struct ChunkTimes {
  std::vector<std::pair<uint64_t, double>> ticks;
  double within = 1;
};
inline ChunkTimes PictureChunkTimes(const std::string& moov) {
  ChunkTimes out;
  std::vector<std::pair<uint64_t, double>>& times = out.ticks;
  const std::vector<Box> top = Boxes(moov, 0, moov.size());
  if (top.empty() || top[0].type != "moov") return out;
  const std::vector<Box> in = Boxes(moov, top[0].body, top[0].end);
  const std::optional<Box> mvhd = Find(in, "mvhd");
  if (!mvhd) return out;
  const bool wideMovie = uint8_t(moov[mvhd->body]) == 1;
  const uint64_t movieScale = Be(moov, mvhd->body + 4 + (wideMovie ? 16 : 8), 4);
  for (const Box& trak : in) {
    if (trak.type != "trak") continue;
    const std::vector<Box> t = Boxes(moov, trak.body, trak.end);
    const std::optional<Box> mdia = Find(t, "mdia");
    if (!mdia || movieScale == 0) continue;
    const std::vector<Box> m = Boxes(moov, mdia->body, mdia->end);
    const std::optional<Box> hdlr = Find(m, "hdlr"), mdhd = Find(m, "mdhd"), minf = Find(m, "minf");
    if (!hdlr || !mdhd || !minf || moov.substr(hdlr->body + 8, 4) != "vide") continue;
    const uint64_t scale = Be(moov, mdhd->body + 4 + (uint8_t(moov[mdhd->body]) == 1 ? 16 : 8), 4);
    const std::optional<Box> stbl = Find(Boxes(moov, minf->body, minf->end), "stbl");
    if (!stbl || scale == 0) continue;
    double delay = 0;
    if (const std::optional<Box> edts = Find(t, "edts"))
      if (const std::optional<Box> elst = Find(Boxes(moov, edts->body, edts->end), "elst")) {
        const bool wide = uint8_t(moov[elst->body]) == 1;
        const size_t entry = elst->body + 8;
        const uint64_t time = Be(moov, entry + (wide ? 8 : 4), wide ? 8 : 4);
        const int64_t mediaTime = wide ? int64_t(time) : int64_t(int32_t(uint32_t(time)));
        if (mediaTime == -1) delay = double(Be(moov, entry, wide ? 8 : 4)) / double(movieScale);
      }
    const std::vector<Box> tables = Boxes(moov, stbl->body, stbl->end);
    const std::optional<Box> stts = Find(tables, "stts"), stsc = Find(tables, "stsc");
    std::optional<Box> stco = Find(tables, "stco");
    const bool wideChunks = !stco;
    if (!stco) stco = Find(tables, "co64");
    if (!stts || !stsc || !stco) continue;
    // Each sample's length, in order.
    std::vector<uint64_t> lengths;
    for (uint64_t i = 0, n = Be(moov, stts->body + 4, 4); i < n && lengths.size() < 100000000; ++i)
      lengths.insert(lengths.end(), Be(moov, stts->body + 8 + 8 * i, 4), Be(moov, stts->body + 12 + 8 * i, 4));
    const uint64_t chunks = Be(moov, stco->body + 4, 4), runs = Be(moov, stsc->body + 4, 4);
    uint64_t sample = 0;
    double clock = delay * double(scale);
    out.within = 1 + double(scale) / double(movieScale);
    for (uint64_t c = 0, run = 0; c < chunks; ++c) {
      while (run + 1 < runs && Be(moov, stsc->body + 8 + 12 * (run + 1), 4) <= c + 1) ++run;
      const uint64_t samples = Be(moov, stsc->body + 12 + 12 * run, 4);
      const uint64_t offset = Be(moov, stco->body + 8 + (wideChunks ? 8 : 4) * c, wideChunks ? 8 : 4);
      times.emplace_back(offset, clock);
      for (uint64_t s = 0; s < samples && sample < lengths.size(); ++s) clock += double(lengths[sample++]);
    }
  }
  return out;
}

// Every chunk offset of a movie box's tracks.
inline std::vector<uint64_t> ChunkOffsets(const std::string& moov) {
  std::vector<uint64_t> offsets;
  const std::vector<Box> top = Boxes(moov, 0, moov.size());
  if (top.empty() || top[0].type != "moov") return offsets;
  for (const Box& trak : Boxes(moov, top[0].body, top[0].end)) {
    if (trak.type != "trak") continue;
    const std::optional<Box> mdia = Find(Boxes(moov, trak.body, trak.end), "mdia");
    const std::optional<Box> minf = mdia ? Find(Boxes(moov, mdia->body, mdia->end), "minf") : std::nullopt;
    const std::optional<Box> stbl = minf ? Find(Boxes(moov, minf->body, minf->end), "stbl") : std::nullopt;
    if (!stbl) continue;
    for (const Box& t : Boxes(moov, stbl->body, stbl->end)) {
      if (t.type != "stco" && t.type != "co64") continue;
      const int bytes = t.type == "co64" ? 8 : 4;
      const uint64_t count = Be(moov, t.body + 4, 4);
      for (uint64_t i = 0; i < count && t.body + 8 + (i + 1) * size_t(bytes) <= t.end; ++i)
        offsets.push_back(Be(moov, t.body + 8 + i * size_t(bytes), bytes));
    }
  }
  std::sort(offsets.begin(), offsets.end());
  return offsets;
}

// Which of the good leftover's fragments the index holds: each of its
// runs where the damaged leftover has it, or, for one the damage touched,
// any of them where it was or is (its data may have moved under it).
inline std::vector<bool> Indexed(const Leftover& good, const Damage& d, const std::string& movieBox) {
  const std::vector<uint64_t> offsets = ChunkOffsets(movieBox);
  const auto has = [&](size_t at) { return std::binary_search(offsets.begin(), offsets.end(), uint64_t(at)); };
  std::vector<bool> in;
  for (const Fragment& f : good.fragments) {
    bool all = !f.runs.empty(), any = false;
    for (const size_t run : f.runs) {
      all = all && has(Moved(run, d));
      any = any || has(Moved(run, d)) || has(run);
    }
    in.push_back(Touched(good, f, d) ? any : all);
  }
  return in;
}

// What is wrong with a recovery of `good` damaged by `d`, in lines; empty
// when nothing is.
inline std::string Check(const Leftover& good, const Damage& d, const Recovered& r) {
  std::string wrong;
  char line[256];
  if (!r.made) return "no movie was made\n";
  const std::vector<bool> in = Indexed(good, d, r.movieBox);
  double kept = 0, touched = 0, lost = 0, lostBeforeTheLast = 0;
  for (size_t i = 0; i < good.fragments.size(); ++i) {
    const Fragment& f = good.fragments[i];
    if (in[i]) kept += f.seconds;
    else lost += f.seconds;
    if (!in[i] && i + 1 < good.fragments.size()) lostBeforeTheLast += f.seconds;
    if (Touched(good, f, d)) {
      // The seconds of those it touched that were lost: one kept whole
      // lost none.
      if (!in[i]) touched += f.seconds;
    } else if (!in[i]) {
      std::snprintf(line, sizeof line, "fragment %zu at %zu, which the damage did not touch, is not in the index\n", i,
                    f.at);
      wrong += line;
    }
  }
  // One fragment for each change (a change may touch one it does not
  // cost), and a little for the rounding of each length.
  const double within = good.longest * double(Edits(d).size()) + 0.05;
  const double length = double(r.durationMs) / 1000, unread = double(r.unreadMs) / 1000;
  if (std::abs(length - (kept + unread)) > within && !r.disagrees) {
    std::snprintf(line, sizeof line, "a movie of %.3f s from %.3f s of fragments kept and %.3f s said lost\n", length,
                  kept, unread);
    wrong += line;
  }
  if (std::abs(unread - touched) > within) {
    std::snprintf(line, sizeof line, "%.3f s said lost where the damage cost %.3f s:\n", unread, touched);
    wrong += line;
    for (size_t i = 0; i < good.fragments.size(); ++i) {
      const Fragment& f = good.fragments[i];
      if (!Touched(good, f, d)) continue;
      std::snprintf(line, sizeof line, "  fragment %zu from %zu, its data from %zu to %zu, %s\n", i, f.at, f.dataAt,
                    f.end, in[i] ? "kept" : "lost");
      wrong += line;
    }
  }
  // The last fragment cut short reads as what a killed writer leaves,
  // which is not said.
  if (lostBeforeTheLast > 0 && r.unreadMs <= 0) {
    std::snprintf(line, sizeof line, "%.3f s of fragments lost and nothing said\n", lostBeforeTheLast);
    wrong += line;
  }
  // Each fragment the damage did not touch where its own start time puts it.
  const ChunkTimes times = PictureChunkTimes(r.movieBox);
  for (size_t i = 0; i < good.fragments.size(); ++i) {
    const Fragment& f = good.fragments[i];
    if (!in[i] || Touched(good, f, d) || f.pictureRun == 0) continue;
    const uint64_t at = Moved(f.pictureRun, d);
    const auto found = std::find_if(times.ticks.begin(), times.ticks.end(), [&](const auto& t) { return t.first == at; });
    if (found == times.ticks.end() || std::abs(found->second - double(f.startTicks)) > times.within) {
      std::snprintf(line, sizeof line, "fragment %zu, which starts at tick %llu, is at tick %.1f in the movie\n", i,
                    (unsigned long long)f.startTicks, found == times.ticks.end() ? -1.0 : found->second);
      wrong += line;
    }
  }
  const int64_t size = int64_t(SizeAfter(good.bytes, d));
  if (r.keptBytes != size) {
    std::snprintf(line, sizeof line, "%lld of the leftover's %lld bytes kept\n", (long long)r.keptBytes,
                  (long long)size);
    wrong += line;
  }
  return wrong;
}

}  // namespace recordingdamage
