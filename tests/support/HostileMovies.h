#pragma once
// Movie files that are not movies: an HLS playlist and a DASH manifest
// saved under a movie's name, each naming another file (a FIFO in the tests,
// which a blocking open would wait on for good).
#include <sys/stat.h>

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

}  // namespace testenv
