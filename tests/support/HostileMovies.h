#pragma once
// Movie files that are not movies: an HLS playlist and a DASH manifest
// saved under a movie's name, each naming another file (a FIFO in the tests,
// which a blocking open would wait on for good). And QuickTime movies of
// 2 KB whose tables claim millions of samples not one byte of which is in
// the file.
#include <sys/stat.h>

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
inline std::string Zeros(size_t n) { return std::string(n, '\0'); }

inline std::string Box(const char* type, const std::string& body) {
  return U32(uint32_t(8 + body.size())) + std::string(type, 4) + body;
}
inline std::string FullBox(const char* type, uint32_t flags, const std::string& body) {
  return Box(type, U32(flags & 0xFFFFFFu) + body);
}
inline std::string Matrix() { return U32(0x10000) + Zeros(12) + U32(0x10000) + Zeros(12) + U32(0x40000000); }

// One track: a 64 x 48 PNG picture track, or 16-bit mono sound at 44100 Hz,
// with the sample tables given.
inline std::string Track(bool sound, const std::string& tables) {
  const std::string entry =
      sound ? Box("sowt", Zeros(6) + U16(1) + Zeros(8) + U16(1) + U16(16) + Zeros(4) + U32(44100u << 16))
            : Box("png ", Zeros(6) + U16(1) + Zeros(16) + U16(64) + U16(48) + U32(0x480000) + U32(0x480000) +
                             Zeros(4) + U16(1) + Zeros(32) + U16(24) + U16(0xFFFF));
  const std::string header = sound ? FullBox("smhd", 0, Zeros(4)) : FullBox("vmhd", 1, Zeros(8));
  const std::string minf =
      Box("minf", header + Box("dinf", FullBox("dref", 0, U32(1) + FullBox("url ", 1, ""))) +
                      Box("stbl", FullBox("stsd", 0, U32(1) + entry) + tables));
  const std::string mdia = Box("mdia", FullBox("mdhd", 0, Zeros(8) + U32(600) + Zeros(4) + U16(0x55C4) + U16(0)) +
                                           FullBox("hdlr", 0, Zeros(4) + (sound ? "soun" : "vide") + Zeros(13)) +
                                           minf);
  return Box("trak", FullBox("tkhd", 3, Zeros(8) + U32(1) + Zeros(20) + U16(sound ? 0x100 : 0) + U16(0) +
                                            Matrix() + U32(sound ? 0 : 64u << 16) + U32(sound ? 0 : 48u << 16)) +
                         mdia);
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

inline void WriteSampleClaimMovie(const std::filesystem::path& path, SampleClaim claim, uint32_t count) {
  using namespace hostilemov;
  const std::string ftyp = Box("ftyp", std::string("isom") + U32(0x200) + "isomiso2mp41");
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
  std::string file = ftyp + moov + moof;
  file += U32(uint32_t(2048 - file.size())) + "mdat";
  file.resize(2048, '\x55');
  WriteFile(path, file);
}

}  // namespace testenv
