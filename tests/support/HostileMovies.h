#pragma once
// Movie files that are not movies: an HLS playlist and a DASH manifest
// saved under a movie's name, each naming another file (a FIFO in the tests,
// which a blocking open would wait on for good). And QuickTime movies of a
// few kilobytes whose tables claim millions of samples not one byte of which
// is in the file, directly or through what FFmpeg makes of them.
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>

#include "TestEnvironment.h"

namespace testenv {

// A FIFO in `dir` named as a part of a playlist or manifest: FFmpeg's hls
// and dash demuxers open a part only when its name ends in a media
// extension, so one without would be refused before any open. Empty when
// it cannot be made.
inline std::filesystem::path MakeSegmentFifo(const std::filesystem::path& dir) {
  const std::filesystem::path fifo = dir / "segment.mp4";
  return ::mkfifo(fifo.c_str(), 0600) == 0 ? fifo : std::filesystem::path();
}

inline void WriteHlsMovie(const std::filesystem::path& movie, const std::filesystem::path& target) {
  WriteFile(movie, "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10\n#EXT-X-MEDIA-SEQUENCE:0\n"
                   "#EXTINF:10.0,\n" + target.string() + "\n#EXT-X-ENDLIST\n");
}

inline void WriteDashMovie(const std::filesystem::path& movie, const std::filesystem::path& target) {
  WriteFile(movie,
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" type=\"static\" mediaPresentationDuration=\"PT10S\" "
            "minBufferTime=\"PT1S\" profiles=\"urn:mpeg:dash:profile:isoff-on-demand:2011\">\n"
            "<Period><AdaptationSet mimeType=\"video/mp4\" segmentAlignment=\"true\">\n"
            "<Representation id=\"1\" bandwidth=\"100000\" width=\"64\" height=\"48\" codecs=\"avc1.42c00d\">\n"
            "<BaseURL>file://" + target.string() + "</BaseURL><SegmentBase indexRange=\"0-100\"/>\n"
            "</Representation></AdaptationSet></Period></MPD>\n");
}

namespace hostilemov {

inline std::string U16(uint32_t v) { return {char(uint8_t(v >> 8)), char(uint8_t(v))}; }
inline std::string U32(uint32_t v) { return U16(v >> 16) + U16(v); }
inline std::string U64(uint64_t v) { return U32(uint32_t(v >> 32)) + U32(uint32_t(v)); }
inline std::string Zeros(size_t n) { return std::string(n, '\0'); }

inline std::string Box(const char* type, const std::string& body) {
  return U32(uint32_t(8 + body.size())) + std::string(type, 4) + body;
}
inline std::string FullBox(const char* type, uint32_t flags, const std::string& body) {
  return Box(type, U32(flags & 0xFFFFFFu) + body);
}
inline std::string Matrix() { return U32(0x10000) + Zeros(12) + U32(0x10000) + Zeros(12) + U32(0x40000000); }

// One track: a 64 x 48 PNG picture track, or 16-bit mono sound at 44100 Hz,
// with the sample tables given (and boxes before its media, such as an
// edit list) and its own time scale.
inline std::string Track(bool sound, const std::string& tables, const std::string& before = "",
                         uint32_t timeScale = 600) {
  const std::string entry =
      sound ? Box("sowt", Zeros(6) + U16(1) + Zeros(8) + U16(1) + U16(16) + Zeros(4) + U32(44100u << 16))
            : Box("png ", Zeros(6) + U16(1) + Zeros(16) + U16(64) + U16(48) + U32(0x480000) + U32(0x480000) +
                             Zeros(4) + U16(1) + Zeros(32) + U16(24) + U16(0xFFFF));
  const std::string header = sound ? FullBox("smhd", 0, Zeros(4)) : FullBox("vmhd", 1, Zeros(8));
  const std::string minf =
      Box("minf", header + Box("dinf", FullBox("dref", 0, U32(1) + FullBox("url ", 1, ""))) +
                      Box("stbl", FullBox("stsd", 0, U32(1) + entry) + tables));
  const std::string mdia = Box("mdia", FullBox("mdhd", 0, Zeros(8) + U32(timeScale) + Zeros(4) + U16(0x55C4) + U16(0)) +
                                           FullBox("hdlr", 0, Zeros(4) + (sound ? "soun" : "vide") + Zeros(13)) +
                                           minf);
  return Box("trak", FullBox("tkhd", 3, Zeros(8) + U32(1) + Zeros(20) + U16(sound ? 0x100 : 0) + U16(0) +
                                            Matrix() + U32(sound ? 0 : 64u << 16) + U32(sound ? 0 : 48u << 16)) +
                         before + mdia);
}

// `data` as a zlib stream of stored blocks: compressed in form, not in size.
inline std::string Stored(const std::string& data) {
  std::string out = "\x78\x01";
  size_t at = 0;
  do {
    const size_t n = std::min<size_t>(data.size() - at, 0xFFFF);
    const bool last = at + n == data.size();
    out += char(last ? 1 : 0);
    out += {char(uint8_t(n)), char(uint8_t(n >> 8)), char(uint8_t(~n)), char(uint8_t(~n >> 8))};
    out += data.substr(at, n);
    at += n;
  } while (at < data.size());
  uint32_t a = 1, b = 0;
  for (const char c : data) {
    a = (a + uint8_t(c)) % 65521;
    b = (b + a) % 65521;
  }
  return out + U32(b << 16 | a);
}

// A movie box held compressed, as QuickTime may write it.
inline std::string Compressed(const std::string& movie) {
  return Box("moov", Box("cmov", Box("dcom", "zlib") + Box("cmvd", U32(uint32_t(movie.size())) + Stored(movie))));
}

// An edit list of `entries`, each the first `duration` of the track.
inline std::string Edits(uint32_t entries, uint32_t duration) {
  std::string list;
  for (uint32_t i = 0; i < entries; ++i) list += U32(duration) + U32(0) + U32(0x10000);
  return Box("edts", FullBox("elst", 0, U32(entries) + list));
}

// The tables of `count` one-byte samples, one tick each, in one chunk at `data`.
inline std::string OneChunk(uint32_t count, uint32_t data) {
  return FullBox("stts", 0, U32(1) + U32(count) + U32(1)) + FullBox("stsc", 0, U32(1) + U32(1) + U32(count) + U32(1)) +
         FullBox("stsz", 0, U32(1) + U32(count)) + FullBox("stco", 0, U32(1) + U32(data));
}

inline const std::string& FileType() {
  static const std::string ftyp = Box("ftyp", std::string("isom") + U32(0x200) + "isomiso2mp41");
  return ftyp;
}

// `head`, then a data box that takes the file to `size` bytes (`head` and
// 16 bytes at least).
inline std::string WithData(const std::string& head, size_t size) {
  size = std::max(size, head.size() + 16);
  std::string file = head + U32(uint32_t(size - head.size())) + "mdat";
  file.resize(size, '\x55');
  return file;
}

inline std::string Movie(const std::string& tracks, const std::string& more) {
  return Box("moov", FullBox("mvhd", 0, Zeros(8) + U32(600) + Zeros(4) + U32(0x10000) + U16(0x100) + Zeros(10) +
                                            Matrix() + Zeros(24) + U32(2)) +
                         tracks + more);
}

}  // namespace hostilemov

// Where a movie of 2 KB claims `count` samples.
enum class SampleClaim {
  kFragmentRun,   // its one fragment's track run, with no bytes of the samples' own
  kSampleSizes,   // the sample size table, all samples of one byte, in one chunk
  kChunkSamples,  // the chunk table, of sound in eight chunks of `count` samples each
  kTimeEntries,   // the time table's entries, more than its bytes hold
};

// Where its movie box lies, and how long it says it is: whatever follows it
// in the file is inside it unless it is plain.
enum class MovieBoxLayout {
  kPlain,         // before the data, its size its own
  kTooLong,       // before the data, its size past the end of the file
  kLastToTheEnd,  // after the data, its size 0: to the end of the file
};

inline void WriteSampleClaimMovie(const std::filesystem::path& path, SampleClaim claim, uint32_t count,
                                  MovieBoxLayout layout = MovieBoxLayout::kPlain) {
  using namespace hostilemov;
  const std::string& ftyp = FileType();
  const std::string empty = FullBox("stts", 0, U32(0)) + FullBox("stsc", 0, U32(0)) +
                            FullBox("stsz", 0, U32(0) + U32(0)) + FullBox("stco", 0, U32(0));
  std::string moov;
  std::string moof;
  // Sample data at a known place: the movie's boxes are laid out first and
  // the chunks point past them into the data box, which pads to 2 KB.
  const uint32_t data = 1024;
  switch (claim) {
    case SampleClaim::kFragmentRun:
      moov = Movie(Track(false, empty), Box("mvex", FullBox("trex", 0, U32(1) + U32(1) + U32(1) + U32(1) + U32(0))));
      moof = Box("moof", FullBox("mfhd", 0, U32(1)) +
                             Box("traf", FullBox("tfhd", 0x020000, U32(1)) + FullBox("trun", 1, U32(count) + U32(0))));
      break;
    case SampleClaim::kSampleSizes:
      moov = Movie(Track(false, FullBox("stts", 0, U32(1) + U32(count) + U32(1)) +
                                    FullBox("stsc", 0, U32(1) + U32(1) + U32(count) + U32(1)) +
                                    FullBox("stsz", 0, U32(1) + U32(count)) + FullBox("stco", 0, U32(1) + U32(data))),
                   "");
      break;
    case SampleClaim::kChunkSamples: {
      std::string chunks;
      for (uint32_t i = 0; i < 8; ++i) chunks += U32(data + 64 * i);
      moov = Movie(Track(true, FullBox("stts", 0, U32(1) + U32(count) + U32(1)) +
                                   FullBox("stsc", 0, U32(1) + U32(1) + U32(count) + U32(1)) +
                                   FullBox("stsz", 0, U32(2) + U32(2)) +
                                   FullBox("stco", 0, U32(8) + chunks)),
                   "");
      break;
    }
    case SampleClaim::kTimeEntries:
      moov = Movie(Track(false, FullBox("stts", 0, U32(count) + U32(1) + U32(1)) +
                                    FullBox("stsc", 0, U32(1) + U32(1) + U32(1) + U32(1)) +
                                    FullBox("stsz", 0, U32(1) + U32(1)) + FullBox("stco", 0, U32(1) + U32(data))),
                   "");
      break;
  }
  std::string file;
  switch (layout) {
    case MovieBoxLayout::kPlain:
      file = WithData(ftyp + moov + moof, 2048);
      break;
    case MovieBoxLayout::kTooLong:
      moov.replace(0, 4, U32(uint32_t(moov.size() + 4096)));
      file = WithData(ftyp + moov + moof, 2048);
      break;
    case MovieBoxLayout::kLastToTheEnd:
      moov.replace(0, 4, U32(0));
      file = WithData(ftyp, 2048 - moov.size() - moof.size()) + moov + moof;
      break;
  }
  WriteFile(path, file);
}

// What else makes FFmpeg's index or its reading of the boxes far larger
// than the file.
enum class HiddenCost {
  kEditedTrack,      // one track of `count` samples, its edit list taking it 300 times, in a file of
                     // a byte a sample
  kEditedTracks,     // four such tracks
  kUnnamedSound,     // the chunk claim of `count`, its handler naming no kind: FFmpeg takes it for
                     // sound by its sample description
  kCompressedMovie,  // the sample size claim of `count` inside a compressed movie box
  kHiddenMovieBox,   // the sample size claim of `count` in a hidden movie box ('hoov'), which FFmpeg
                     // reads as the movie, before a plain one of one sample
  kThreeTracks,      // three tracks of `count` samples each, in a file of a byte for 63 of them
  kNoMovieBox,       // `count` boxes of 8 bytes after the file type, and no movie box
  kBoxesAfterMovie,  // a movie of one sample, then `count` boxes of 8 bytes
};

inline void WriteHiddenCostMovie(const std::filesystem::path& path, HiddenCost cost, uint32_t count) {
  using namespace hostilemov;
  const uint32_t data = 1024;  // where the samples are said to be
  const std::string empty = Box("free", "");
  std::string file;
  switch (cost) {
    case HiddenCost::kEditedTrack:
    case HiddenCost::kEditedTracks: {
      const int n = cost == HiddenCost::kEditedTrack ? 1 : 4;
      std::string tracks;
      for (int i = 0; i < n; ++i) tracks += Track(false, OneChunk(count, data), Edits(300, count));
      file = WithData(FileType() + Movie(tracks, ""), size_t(count) * size_t(n) + 2048);
      break;
    }
    case HiddenCost::kUnnamedSound: {
      std::string chunks;
      for (uint32_t i = 0; i < 8; ++i) chunks += U32(data + 64 * i);
      std::string track = Track(true, FullBox("stts", 0, U32(1) + U32(count) + U32(1)) +
                                          FullBox("stsc", 0, U32(1) + U32(1) + U32(count) + U32(1)) +
                                          FullBox("stsz", 0, U32(2) + U32(2)) + FullBox("stco", 0, U32(8) + chunks));
      track.replace(track.find("soun"), 4, "none");
      file = WithData(FileType() + Movie(track, ""), 2048);
      break;
    }
    case HiddenCost::kCompressedMovie:
      file = WithData(FileType() + Compressed(Movie(Track(false, OneChunk(count, data)), "")), 2048);
      break;
    case HiddenCost::kHiddenMovieBox: {
      std::string hidden = Movie(Track(false, OneChunk(count, data)), "");
      hidden.replace(4, 4, "hoov");
      file = WithData(FileType() + hidden + Movie(Track(false, OneChunk(1, data)), ""), 2048);
      break;
    }
    case HiddenCost::kThreeTracks: {
      const std::string track = Track(false, OneChunk(count, data));
      file = WithData(FileType() + Movie(track + track + track, ""), size_t(count) * 3 / 63 + 1);
      break;
    }
    case HiddenCost::kNoMovieBox:
      file = FileType();
      file.reserve(file.size() + size_t(count) * 8);
      for (uint32_t i = 0; i < count; ++i) file += empty;
      break;
    case HiddenCost::kBoxesAfterMovie:
      file = WithData(FileType() + Movie(Track(false, OneChunk(1, data)), ""), 2048);
      file.reserve(file.size() + size_t(count) * 8);
      for (uint32_t i = 0; i < count; ++i) file += empty;
      break;
  }
  WriteFile(path, file);
}

// A 1 x 1 grey PNG picture.
inline std::string GreyPixel() {
  static const uint8_t kPng[] = {
      0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
      0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00, 0x00, 0x90, 0x77, 0x53, 0xde, 0x00, 0x00, 0x00,
      0x0c, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0x68, 0x68, 0x68, 0x00, 0x00, 0x03, 0x04, 0x01, 0x81, 0x4b,
      0xd3, 0xd2, 0x10, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
  return std::string(reinterpret_cast<const char*>(kPng), sizeof kPng);
}

// A fragmented movie of 4 KB with two pictures: at 0, and at `ms`
// milliseconds.
inline void WriteFarFrameMovie(const std::filesystem::path& path, uint64_t ms) {
  using namespace hostilemov;
  const std::string picture = GreyPixel();
  const std::string empty = FullBox("stts", 0, U32(0)) + FullBox("stsc", 0, U32(0)) +
                            FullBox("stsz", 0, U32(0) + U32(0)) + FullBox("stco", 0, U32(0));
  std::string file = FileType() + Movie(Track(false, empty, "", 1000),
                                        Box("mvex", FullBox("trex", 0, U32(1) + U32(1) + Zeros(12))));
  uint32_t sequence = 1;
  for (const uint64_t at : {uint64_t(0), ms}) {
    // The run's data starts right after the fragment's header, in its data box.
    auto fragment = [&](uint32_t dataOffset) {
      return Box("moof", FullBox("mfhd", 0, U32(sequence)) +
                             Box("traf", FullBox("tfhd", 0x020000, U32(1)) + Box("tfdt", U32(0x01000000) + U64(at)) +
                                             FullBox("trun", 0x301, U32(1) + U32(dataOffset) + U32(1000) +
                                                                        U32(uint32_t(picture.size())))));
    };
    const std::string header = fragment(uint32_t(fragment(0).size() + 8));
    file += header + Box("mdat", picture);
    ++sequence;
  }
  file += Box("free", Zeros(4096 - file.size() - 8));
  WriteFile(path, file);
}

}  // namespace testenv
