#pragma once
// What a movie file's header says, read box by box as a program that takes
// a movie's length from its header reads it: no FFmpeg. The movie header's
// duration and time scale, and per track its media's duration and time
// scale and the counts its sample tables give. A plain movie keeps its
// whole index in them; a fragmented one has an empty index and fragments.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace moviehead {

struct Track {
  std::string handler;  // "vide", "soun"
  uint32_t timeScale = 0;
  uint64_t duration = 0;  // in timeScale units
  uint64_t sttsEntries = 0;  // the time-to-sample table's entries
  uint64_t sttsSamples = 0;  // samples the time-to-sample table times
  uint64_t sttsDuration = 0;  // their summed durations
  uint64_t stszSamples = 0;  // samples the size table counts
  uint64_t chunks = 0;  // chunk offsets (stco or co64)
  double Seconds() const { return timeScale ? double(duration) / timeScale : -1; }
  double SampleSeconds() const { return timeScale ? double(sttsDuration) / timeScale : -1; }
};

struct Header {
  bool read = false;  // a movie box was found and read
  uint32_t timeScale = 0;
  uint64_t duration = 0;
  std::vector<Track> tracks;
  bool extends = false;  // 'mvex': fragments are announced
  int fragments = 0;  // 'moof' boxes at the top level
  double Seconds() const { return timeScale ? double(duration) / timeScale : -1; }
  const Track* Find(const std::string& handler) const {
    for (const Track& t : tracks)
      if (t.handler == handler) return &t;
    return nullptr;
  }
};

namespace detail {

inline uint64_t Be(const std::string& b, size_t at, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v = v << 8 | uint8_t(b[at + size_t(i)]);
  return v;
}

// Calls f(type, bodyStart, end) for each box in [at, end).
template <typename F>
void Boxes(const std::string& b, size_t at, size_t end, F f) {
  while (at + 8 <= end) {
    uint64_t size = Be(b, at, 4);
    size_t header = 8;
    if (size == 1 && at + 16 <= end) {
      size = Be(b, at + 8, 8);
      header = 16;
    } else if (size == 0) {
      size = end - at;
    }
    if (size < header || size > end - at) return;
    f(b.substr(at + 4, 4), at + header, at + size_t(size));
    at += size_t(size);
  }
}

// A full box's version and where its fields start.
inline int Version(const std::string& b, size_t body) { return uint8_t(b[body]); }

inline void ReadTrack(const std::string& b, size_t at, size_t end, Track& t) {
  Boxes(b, at, end, [&](const std::string& type, size_t body, size_t stop) {
    if (type == "mdia" || type == "minf" || type == "stbl") {
      ReadTrack(b, body, stop, t);
    } else if (type == "mdhd") {
      const bool wide = Version(b, body) == 1;
      const size_t f = body + 4 + (wide ? 16 : 8);
      t.timeScale = uint32_t(Be(b, f, 4));
      t.duration = Be(b, f + 4, wide ? 8 : 4);
    } else if (type == "hdlr" && t.handler.empty()) {
      // The media's handler comes first; the one of its data ('alis') after.
      t.handler = b.substr(body + 8, 4);
    } else if (type == "stts") {
      const uint64_t entries = Be(b, body + 4, 4);
      t.sttsEntries = entries;
      for (uint64_t i = 0; i < entries && body + 16 + i * 8 <= stop; ++i) {
        const uint64_t count = Be(b, body + 8 + i * 8, 4), delta = Be(b, body + 12 + i * 8, 4);
        t.sttsSamples += count;
        t.sttsDuration += count * delta;
      }
    } else if (type == "stsz") {
      t.stszSamples = Be(b, body + 8, 4);
    } else if (type == "stco" || type == "co64") {
      t.chunks = Be(b, body + 4, 4);
    }
  });
}

}  // namespace detail

inline Header Read(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Header h;
  detail::Boxes(b, 0, b.size(), [&](const std::string& type, size_t body, size_t end) {
    if (type == "moof") ++h.fragments;
    if (type != "moov") return;
    h.read = true;
    detail::Boxes(b, body, end, [&](const std::string& inner, size_t at, size_t stop) {
      if (inner == "mvhd") {
        const bool wide = detail::Version(b, at) == 1;
        const size_t f = at + 4 + (wide ? 16 : 8);
        h.timeScale = uint32_t(detail::Be(b, f, 4));
        h.duration = detail::Be(b, f + 4, wide ? 8 : 4);
      } else if (inner == "trak") {
        Track t;
        detail::ReadTrack(b, at, stop, t);
        h.tracks.push_back(t);
      } else if (inner == "mvex") {
        h.extends = true;
      }
    });
  });
  return h;
}

}  // namespace moviehead
