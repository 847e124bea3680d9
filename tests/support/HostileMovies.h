#pragma once
// Movie files that are not movies: an HLS playlist and a DASH manifest
// saved under a movie's name, each naming another file (a FIFO in the tests,
// which a blocking open would wait on for good). And QuickTime movies of a
// few kilobytes whose tables claim millions of samples not one byte of which
// is in the file, directly or through what FFmpeg makes of them.
#include <sys/stat.h>

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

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
// edit list) and its own time scale. A picture track's sample entry may be
// of another type, with boxes of its own after its fields.
inline std::string Track(bool sound, const std::string& tables, const std::string& before = "",
                         uint32_t timeScale = 600, const char* pictureType = "png ",
                         const std::string& entryBoxes = "") {
  const std::string entry =
      sound ? Box("sowt", Zeros(6) + U16(1) + Zeros(8) + U16(1) + U16(16) + Zeros(4) + U32(44100u << 16))
            : Box(pictureType, Zeros(6) + U16(1) + Zeros(16) + U16(64) + U16(48) + U32(0x480000) + U32(0x480000) +
                                   Zeros(4) + U16(1) + Zeros(32) + U16(24) + U16(0xFFFF) + entryBoxes);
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
  kEncryptedSamples,  // an encrypted picture track (a constant IV, no bytes a sample) whose sample
                      // encryption box claims `count` samples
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
    case HiddenCost::kEncryptedSamples: {
      // Common encryption of the pictures: the original type, the scheme,
      // and the track's key, each sample protected with one constant IV.
      const std::string scheme =
          Box("sinf", Box("frma", "png ") + FullBox("schm", 0, std::string("cenc") + U32(0x10000)) +
                          Box("schi", FullBox("tenc", 0, std::string("\0\0\1\0", 4) + std::string(16, '\x11') +
                                                             std::string("\x08", 1) + std::string(8, '\x22'))));
      const std::string track =
          Track(false, OneChunk(1, data) + FullBox("senc", 0, U32(count)), "", 600, "encv", scheme);
      file = WithData(FileType() + Movie(track, ""), 2048);
      break;
    }
  }
  WriteFile(path, file);
}

// An ID3v2.4 tag of `bytes` bytes after its header, of padding: FFmpeg
// reads past such tags at the head of any file.
inline std::string Id3v2Tag(uint32_t bytes = 0) {
  std::string tag = std::string("ID3\4\0\0", 6);
  for (const int shift : {21, 14, 7, 0}) tag += char((bytes >> shift) & 0x7F);
  return tag + std::string(bytes, '\0');
}

// The file at `path` with a tag before it.
inline void PutTagBefore(const std::filesystem::path& path, const std::string& tag = Id3v2Tag()) {
  WriteFile(path, tag + ReadFile(path));
}

// Files of the containers the player takes whose every part FFmpeg reads
// sanely, but at a cost that grows with the square of their parts' count:
// each name of its metadata is looked for among all before it, and each
// reference of a segment index put in its place among all before it. A few
// parts are an ordinary file; a megabyte of them costs FFmpeg a minute of
// processor, inside one call where they are read from memory.
enum class SquareCost {
  kMatroskaTags,       // a Matroska file of sound whose tags hold `count` names
  kFlacComments,       // a FLAC file whose comments hold `count` names
  kMp3TextFrames,      // an MP3 file behind an ID3v2 tag of `count` text frames, each of a name
  kWavInfo,            // a WAV file whose information list holds `count` entries, each of a name
  kSegmentIndexes,     // a QuickTime movie with 8 segment indexes of `count` references each,
                       // each index before the one before it
  kCompressedIndexes,  // the same inside a compressed movie box, read from memory in one call
};

namespace hostilemov {

inline std::string Le16(uint32_t v) { return {char(uint8_t(v)), char(uint8_t(v >> 8))}; }
inline std::string Le32(uint32_t v) { return Le16(v) + Le16(v >> 16); }

// A name of four letters, A to Z, told apart for each number under 26^4.
inline std::string Name4(uint32_t n) {
  std::string name(4, 'A');
  for (int i = 3; i >= 0; --i, n /= 26) name[size_t(i)] = char('A' + n % 26);
  return name;
}

// Matroska's elements: an id, its size as a variable-length number, its body.
inline std::string EbmlSize(uint64_t n) {
  int length = 1;
  while (length < 8 && n >= (uint64_t(1) << (7 * length)) - 1) ++length;
  std::string out(size_t(length), '\0');
  for (int i = length - 1; i >= 0; --i, n >>= 8) out[size_t(i)] = char(uint8_t(n));
  out[0] = char(uint8_t(out[0]) | (0x80 >> (length - 1)));
  return out;
}
inline std::string Ebml(const std::string& id, const std::string& body) { return id + EbmlSize(body.size()) + body; }
inline std::string EbmlUint(const std::string& id, uint64_t v) {
  std::string body;
  do {
    body.insert(body.begin(), char(uint8_t(v)));
    v >>= 8;
  } while (v);
  return Ebml(id, body);
}
inline std::string EbmlFloat(const std::string& id, double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return Ebml(id, U64(bits));
}

// An ID3v2.3 tag of `count` text frames of user-defined names.
inline std::string TextFramesTag(uint32_t count) {
  std::string frames;
  for (uint32_t i = 0; i < count; ++i) {
    const std::string body = std::string("\3") + "k" + std::to_string(10000000 + i) + std::string("\0v", 2);
    frames += "TXXX" + U32(uint32_t(body.size())) + std::string(2, '\0') + body;
  }
  std::string tag = std::string("ID3\3\0\0", 6);
  const uint32_t n = uint32_t(frames.size());
  for (const int shift : {21, 14, 7, 0}) tag += char((n >> shift) & 0x7F);
  return tag + frames;
}

// `count` MPEG-1 layer III frames of silence, 128 kbit/s at 44.1 kHz.
inline std::string SilentMp3Frames(uint32_t count) {
  const std::string frame = std::string("\xFF\xFB\x90\x00", 4) + std::string(417 - 4, '\0');
  std::string out;
  for (uint32_t i = 0; i < count; ++i) out += frame;
  return out;
}

// Segment indexes of `count` references each, the later ones first in time
// and place, in a movie of one sample.
inline std::string SegmentIndexes(uint32_t count) {
  std::string indexes;
  constexpr uint32_t kIndexes = 8;
  for (uint32_t k = 0; k < kIndexes; ++k) {
    std::string references;
    references.reserve(size_t(count) * 12);
    for (uint32_t i = 0; i < count; ++i) references += U32(100) + U32(10) + U32(0x90000000);
    // Version 1: times and places of 64 bits.
    indexes += Box("sidx", U32(0x01000000) + U32(1) + U32(600) + U64(0) + U64(uint64_t(kIndexes - k) * 100000000) +
                               U16(0) + U16(uint16_t(count)) + references);
  }
  return indexes;
}

}  // namespace hostilemov

inline void WriteSquareCostFile(const std::filesystem::path& path, SquareCost shape, uint32_t count) {
  using namespace hostilemov;
  std::string file;
  switch (shape) {
    case SquareCost::kMatroskaTags: {
      const std::string header =
          Ebml("\x1A\x45\xDF\xA3", EbmlUint("\x42\x86", 1) + EbmlUint("\x42\xF7", 1) + EbmlUint("\x42\xF2", 4) +
                                       EbmlUint("\x42\xF3", 8) + Ebml("\x42\x82", "matroska") +
                                       EbmlUint("\x42\x87", 4) + EbmlUint("\x42\x85", 2));
      const std::string info = Ebml("\x15\x49\xA9\x66", EbmlUint("\x2A\xD7\xB1", 1000000) +
                                                            EbmlFloat("\x44\x89", 1000.0));
      const std::string sound =
          Ebml("\xE1", EbmlFloat("\xB5", 8000.0) + EbmlUint("\x9F", 1) + EbmlUint("\x62\x64", 16));
      const std::string tracks =
          Ebml("\x16\x54\xAE\x6B", Ebml("\xAE", EbmlUint("\xD7", 1) + EbmlUint("\x73\xC5", 1) + EbmlUint("\x83", 2) +
                                                    Ebml("\x86", "A_PCM/INT/LIT") + sound));
      std::string simple;
      for (uint32_t i = 0; i < count; ++i)
        simple += Ebml("\x67\xC8", Ebml("\x45\xA3", "K" + std::to_string(10000000 + i)) + Ebml("\x44\x87", "v"));
      const std::string tags = Ebml("\x12\x54\xC3\x67", Ebml("\x73\x73", Ebml("\x63\xC0", "") + simple));
      const std::string cluster =
          Ebml("\x1F\x43\xB6\x75", EbmlUint("\xE7", 0) + Ebml("\xA3", std::string("\x81\0\0\x80", 4) + Zeros(1600)));
      file = header + Ebml("\x18\x53\x80\x67", info + tracks + tags + cluster);
      break;
    }
    case SquareCost::kFlacComments: {
      // Stream information: blocks of 4096, 44.1 kHz, mono, 16 bits, 44100 samples.
      const std::string streamInfo = U16(4096) + U16(4096) + Zeros(6) +
                                     U64(uint64_t(44100) << 44 | uint64_t(15) << 36 | 44100) + Zeros(16);
      std::string comments = Le32(1) + "x" + Le32(count);
      for (uint32_t i = 0; i < count; ++i) {
        const std::string comment = "K" + std::to_string(1000000 + i) + "=v";
        comments += Le32(uint32_t(comment.size())) + comment;
      }
      file = "fLaC" + std::string(1, '\0') + U32(uint32_t(streamInfo.size())).substr(1) + streamInfo +
             std::string(1, '\x84') + U32(uint32_t(comments.size())).substr(1) + comments + Zeros(2000);
      break;
    }
    case SquareCost::kMp3TextFrames:
      file = TextFramesTag(count) + SilentMp3Frames(200);
      break;
    case SquareCost::kWavInfo: {
      std::string info = "INFO";
      for (uint32_t i = 0; i < count; ++i) info += Name4(i) + Le32(2) + std::string("v\0", 2);
      const std::string format = "fmt " + Le32(16) + Le16(1) + Le16(1) + Le32(8000) + Le32(16000) + Le16(2) + Le16(16);
      const std::string body = "WAVE" + format + "LIST" + Le32(uint32_t(info.size())) + info + "data" + Le32(16000) +
                               Zeros(16000);
      file = "RIFF" + Le32(uint32_t(body.size())) + body;
      break;
    }
    case SquareCost::kSegmentIndexes:
      file = WithData(FileType() + Movie(Track(false, OneChunk(1, 1024)), "") + SegmentIndexes(count), 2048);
      break;
    case SquareCost::kCompressedIndexes: {
      // Compressed for real: a megabyte of references takes a few kilobytes.
      const std::string movie = Movie(Track(false, OneChunk(1, 1024)), SegmentIndexes(count));
      std::string packed(compressBound(uLong(movie.size())), '\0');
      uLongf size = uLongf(packed.size());
      if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(movie.data()),
                    uLong(movie.size()), 9) != Z_OK)
        return;
      packed.resize(size);
      file = WithData(FileType() + Box("moov", Box("cmov", Box("dcom", "zlib") +
                                                            Box("cmvd", U32(uint32_t(movie.size())) + packed))),
                      2048);
      break;
    }
  }
  WriteFile(path, file);
}

// A transport stream of a second of sound (made by ffmpeg) behind an ID3v2
// tag of `count` text frames; false when ffmpeg cannot make it.
inline bool WriteTaggedTransportStream(const std::filesystem::path& path, uint32_t count) {
  const std::string make = "ffmpeg -nostdin -v error -y -f lavfi -i sine=duration=1 -c:a mp2 -f mpegts '" +
                           path.string() + "' 2>&1";
  if (std::system(make.c_str()) != 0) return false;
  PutTagBefore(path, hostilemov::TextFramesTag(count));
  return true;
}

// A QuickTime movie whose one picture is a PNG of `width` x `height` (of
// four channels) though its sample description says 64 x 48: the PNG's
// header and the start of its pixels, which never decode. The decoder
// makes a picture of the size the PNG says before it reads them.
inline void WriteOversizedPictureMovie(const std::filesystem::path& path, uint32_t width, uint32_t height) {
  using namespace hostilemov;
  auto chunk = [](const char* type, const std::string& body) { return U32(uint32_t(body.size())) + type + body + U32(0); };
  const std::string png = std::string("\x89PNG\r\n\x1A\n", 8) +
                          chunk("IHDR", U32(width) + U32(height) + std::string("\x08\x06\0\0\0", 5)) +
                          chunk("IDAT", std::string("\x78\x01", 2)) + chunk("IEND", "");
  const std::string head =
      FileType() + Movie(Track(false, FullBox("stts", 0, U32(1) + U32(1) + U32(1)) +
                                          FullBox("stsc", 0, U32(1) + U32(1) + U32(1) + U32(1)) +
                                          FullBox("stsz", 0, U32(uint32_t(png.size())) + U32(1)) +
                                          FullBox("stco", 0, U32(1) + U32(0))),
                         "");
  std::string file = head + Box("mdat", png);
  // The chunk's place: the data box's bytes, after its header.
  const size_t stco = file.find("stco");
  file.replace(stco + 12, 4, U32(uint32_t(head.size() + 8)));
  WriteFile(path, file);
}

// A QuickTime movie of PNG pictures, ten a second: `small` of 64 x 48 that
// decode (their grey level the picture's number times 8, of 256), then one whose
// header says `width` x `height` (its data a stub), as a 356 KB movie once
// turned 64 x 48 pictures for six seconds into 11000 x 11000 ones.
inline void WriteGrowingPictureMovie(const std::filesystem::path& path, uint32_t small, uint32_t width,
                                     uint32_t height) {
  using namespace hostilemov;
  auto chunk = [](const char* type, const std::string& body) {
    const std::string typed = type + body;
    const uLong crc = ::crc32(0, reinterpret_cast<const Bytef*>(typed.data()), uInt(typed.size()));
    return U32(uint32_t(body.size())) + typed + U32(uint32_t(crc));
  };
  auto png = [&](uint32_t w, uint32_t h, const std::string& data) {
    return std::string("\x89PNG\r\n\x1A\n", 8) + chunk("IHDR", U32(w) + U32(h) + std::string("\x08\x02\0\0\0", 5)) +
           chunk("IDAT", data) + chunk("IEND", "");
  };
  std::vector<std::string> pictures;
  for (uint32_t n = 0; n < small; ++n) {
    std::string rows;
    for (int y = 0; y < 48; ++y) rows += '\0' + std::string(64 * 3, char(uint8_t(n * 8)));
    std::string packed(::compressBound(uLong(rows.size())), '\0');
    uLongf size = uLongf(packed.size());
    ::compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(rows.data()),
               uLong(rows.size()));
    packed.resize(size);
    pictures.push_back(png(64, 48, packed));
  }
  pictures.push_back(png(width, height, std::string("\x78\x01", 2)));
  std::string sizes, data;
  for (const std::string& picture : pictures) {
    sizes += U32(uint32_t(picture.size()));
    data += picture;
  }
  const uint32_t count = uint32_t(pictures.size());
  const std::string head =
      FileType() + Movie(Track(false, FullBox("stts", 0, U32(1) + U32(count) + U32(60)) +
                                          FullBox("stsc", 0, U32(1) + U32(1) + U32(count) + U32(1)) +
                                          FullBox("stsz", 0, U32(0) + U32(count) + sizes) +
                                          FullBox("stco", 0, U32(1) + U32(0))),
                         "");
  std::string file = head + Box("mdat", data);
  // The chunk's place: the data box's bytes, after its header; the movie's
  // and the track's length, a tenth of a second a picture.
  const size_t stco = file.find("stco");
  file.replace(stco + 12, 4, U32(uint32_t(head.size() + 8)));
  file.replace(file.find("mvhd") + 20, 4, U32(count * 60));
  file.replace(file.find("mdhd") + 20, 4, U32(count * 60));
  WriteFile(path, file);
}

// A picture track made by ffmpeg (320 x 240 unless said) whose pixel
// aspect ('pasp') is then set to h:v (a QuickTime movie), or whose display
// size (Matroska) to w x h: false when ffmpeg cannot make it.
inline bool WritePixelAspectMovie(const std::filesystem::path& path, uint32_t h, uint32_t v, int width = 320,
                                  int height = 240) {
  const std::string make = "ffmpeg -nostdin -v error -y -f lavfi -i 'color=c=gray:s=" + std::to_string(width) + "x" +
                           std::to_string(height) + ":d=0.2,setsar=2/1' -c:v png '" + path.string() + "' 2>&1";
  if (std::system(make.c_str()) != 0) return false;
  std::string file = ReadFile(path);
  const size_t at = file.find("pasp");
  if (at == std::string::npos || at + 12 > file.size()) return false;
  file.replace(at + 4, 8, hostilemov::U32(h) + hostilemov::U32(v));
  WriteFile(path, file);
  return true;
}
inline bool WriteDisplaySizeMovie(const std::filesystem::path& path, uint16_t width, uint8_t height) {
  // Shown 400 x 3, which ffmpeg writes in two bytes and one.
  const std::string make = "ffmpeg -nostdin -v error -y -f lavfi -i 'color=c=gray:s=320x240:d=0.2,setsar=100/1' "
                           "-c:v png '" + path.string() + "' 2>&1";
  if (std::system(make.c_str()) != 0) return false;
  std::string file = ReadFile(path);
  const size_t wide = file.find("\x54\xB0\x82"), high = file.find("\x54\xBA\x81");
  if (wide == std::string::npos || high == std::string::npos || wide + 5 > file.size() || high + 4 > file.size())
    return false;
  file.replace(wide + 3, 2, hostilemov::U16(width));
  file[high + 3] = char(height);
  WriteFile(path, file);
  return true;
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
