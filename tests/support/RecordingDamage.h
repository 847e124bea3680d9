#pragma once
// One damage at a time to a good recording's leftover, and what its recovery
// must give: every fragment the damage did not touch in the index; the movie
// as long as its kept fragments and the seconds said lost, within one
// fragment; those seconds within one fragment of the damaged fragments'
// seconds; every byte of the leftover still in the movie. The leftover is
// read here by a box reader of its own, not the recovery's. Used by the
// tests and by the recovery's fuzz harness.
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
  double start = 0, seconds = 0;  // by the picture track's clock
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
        if (isPicture) f.start = double(Be(bytes, tfdt->body + 4, wide ? 8 : 4)) / scale;
      }
      for (const Box& trun : in) {
        if (trun.type != "trun") continue;
        f.tables.push_back(trun.at);
        const uint32_t runFlags = uint32_t(Be(bytes, trun.body, 4)) & 0xFFFFFF;
        const uint32_t count = uint32_t(Be(bytes, trun.body + 4, 4));
        size_t record = trun.body + 8;
        if (runFlags & 0x1) {
          f.runs.push_back(size_t(base + uint64_t(int64_t(int32_t(Be(bytes, record, 4))))));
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

// One damage: the `length` bytes at `at` given as `with`, which may be
// longer (bytes inserted) or shorter.
struct Damage {
  std::string name;
  size_t at = 0;
  size_t length = 0;
  std::string with;
};

inline Damage Zeros(std::string name, size_t at, size_t length) {
  return {std::move(name), at, length, std::string(length, '\0')};
}
inline Damage FlipBit(std::string name, const std::string& b, size_t at, int bit) {
  return {std::move(name), at, 1, std::string(1, char(uint8_t(b[at]) ^ (1u << bit)))};
}
inline Damage Insert(std::string name, size_t at, std::string bytes) {
  return {std::move(name), at, 0, std::move(bytes)};
}
// The big-endian number of `bytes` at `at` given the value `v`.
inline Damage Number(std::string name, size_t at, int bytes, uint64_t v) {
  std::string with(size_t(bytes), '\0');
  PutBe(with, 0, v, bytes);
  return {std::move(name), at, size_t(bytes), with};
}

inline std::string Apply(const std::string& good, const Damage& d) {
  std::string b = good;
  b.replace(d.at, d.length, d.with);
  return b;
}

// The bytes a damage changed: of those it gives in place of as many, from
// the first that differs to the last.
inline std::pair<size_t, size_t> Changed(const std::string& good, const Damage& d) {
  if (d.with.size() != d.length) return {d.at, d.at + d.length};
  size_t from = 0, to = d.length;
  while (from < to && good[d.at + from] == d.with[from]) ++from;
  while (to > from && good[d.at + to - 1] == d.with[to - 1]) --to;
  return {d.at + from, d.at + to};
}

// The fragments a damage touched: bytes it changed lie in them (an
// insertion: it lies inside one, not between two).
inline bool Touched(const Leftover& good, const Fragment& f, const Damage& d) {
  if (d.length == 0) return f.at < d.at && d.at < f.end;
  const auto [from, to] = Changed(good.bytes, d);
  return from < f.end && f.at < to;
}

// Where the good leftover's byte `at` is once the damage is made.
inline size_t Moved(size_t at, const Damage& d) {
  return at >= d.at + d.length ? at + d.with.size() - d.length : at;
}

// What the recovery gave.
struct Recovered {
  bool made = false;
  std::string movieBox;  // the movie's index
  int64_t keptBytes = 0;  // of the leftover, kept before the index
  int64_t durationMs = 0;
  int64_t unreadMs = 0;
};

// What a movie made of `leftover` holds: its index, and how much of the
// leftover it keeps as it was (all but the media data header), or -1 when
// something of that changed.
inline Recovered WhatTheMovieHolds(const std::string& movie, const std::string& leftover, size_t headerAt) {
  Recovered r;
  r.made = true;
  for (const Box& b : Boxes(movie, 0, movie.size())) {
    if (b.type == "moov") r.movieBox = movie.substr(b.at, b.end - b.at);
    if (b.type == "mdat" && b.at == headerAt) r.keptBytes = int64_t(b.end);
  }
  const size_t kept = size_t(r.keptBytes);
  if (kept < headerAt + 16 || kept > leftover.size() || movie.compare(0, headerAt, leftover, 0, headerAt) != 0 ||
      movie.compare(headerAt + 16, kept - headerAt - 16, leftover, headerAt + 16, kept - headerAt - 16) != 0)
    r.keptBytes = -1;
  return r;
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
  double kept = 0, touched = 0, lost = 0;
  for (size_t i = 0; i < good.fragments.size(); ++i) {
    const Fragment& f = good.fragments[i];
    if (in[i]) kept += f.seconds;
    else lost += f.seconds;
    if (Touched(good, f, d)) {
      touched += f.seconds;
    } else if (!in[i]) {
      std::snprintf(line, sizeof line, "fragment %zu at %zu, which the damage did not touch, is not in the index\n", i,
                    f.at);
      wrong += line;
    }
  }
  // One fragment, and a little for the rounding of each length.
  const double within = good.longest + 0.05;
  const double length = double(r.durationMs) / 1000, unread = double(r.unreadMs) / 1000;
  if (std::abs(length - (kept + unread)) > within) {
    std::snprintf(line, sizeof line, "a movie of %.3f s from %.3f s of fragments kept and %.3f s said lost\n", length,
                  kept, unread);
    wrong += line;
  }
  if (std::abs(unread - touched) > within) {
    std::snprintf(line, sizeof line, "%.3f s said lost where the damage touched %.3f s:\n", unread, touched);
    wrong += line;
    for (size_t i = 0; i < good.fragments.size(); ++i) {
      const Fragment& f = good.fragments[i];
      if (!Touched(good, f, d)) continue;
      std::snprintf(line, sizeof line, "  fragment %zu from %zu, its data from %zu to %zu, %s\n", i, f.at, f.dataAt,
                    f.end, in[i] ? "kept" : "lost");
      wrong += line;
    }
  }
  if (lost > 0 && r.unreadMs <= 0) {
    std::snprintf(line, sizeof line, "%.3f s of fragments lost and nothing said\n", lost);
    wrong += line;
  }
  const int64_t size = int64_t(good.bytes.size() + d.with.size() - d.length);
  // Bytes added after the last fragment may be what a kill leaves there.
  const bool atTheEnd = d.length == 0 && d.at == good.bytes.size();
  if (r.keptBytes != size && !(atTheEnd && r.keptBytes == int64_t(d.at))) {
    std::snprintf(line, sizeof line, "%lld of the leftover's %lld bytes kept\n", (long long)r.keptBytes,
                  (long long)size);
    wrong += line;
  }
  return wrong;
}

}  // namespace recordingdamage
