#include "media/PlayableTypes.h"

#include <algorithm>
#include <iterator>

namespace media {

namespace {

// The mov demuxer reads QuickTime, MP4 and its kin; "mpegvideo" and "m4v"
// take elementary streams saved under those names; "matroska" is FFmpeg's
// Matroska and WebM demuxer, "mpegts" reads broadcast and camcorder
// transport streams (M2TS's longer packets too). None of these opens
// another file or URL on its own (the mov demuxer's references are off).
// New types go at the end: the fuzz corpus names types by their place.
// The MIME types are the desktop entry's (shared-mime-info's names).
constexpr PlayableType kTypes[] = {
    {"mov", "mov", PlayableKind::Movie, "video/quicktime"},
    {"mp4", "mov", PlayableKind::Movie, "video/mp4"},
    {"m4v", "mov,m4v", PlayableKind::Movie, "video/mp4"},
    {"avi", "avi", PlayableKind::Movie, "video/x-msvideo"},
    {"mpg", "mpeg,mpegvideo", PlayableKind::Movie, "video/mpeg"},
    {"mpeg", "mpeg,mpegvideo", PlayableKind::Movie, "video/mpeg"},
    {"3gp", "mov", PlayableKind::Movie, "video/3gpp"},
    {"dv", "dv", PlayableKind::Movie, "video/dv"},
    {"wav", "wav", PlayableKind::Sound, "audio/x-wav"},
    {"aif", "aiff", PlayableKind::Sound, "audio/x-aiff"},
    {"aiff", "aiff", PlayableKind::Sound, "audio/x-aiff"},
    {"aifc", "aiff", PlayableKind::Sound, "audio/x-aifc"},
    {"mp3", "mp3", PlayableKind::Sound, "audio/mpeg"},
    {"m4a", "mov", PlayableKind::Sound, "audio/mp4"},
    {"aac", "aac", PlayableKind::Sound, "audio/aac"},
    {"au", "au", PlayableKind::Sound, "audio/basic"},
    {"mkv", "matroska", PlayableKind::Movie, "video/x-matroska"},
    {"webm", "matroska", PlayableKind::Movie, "video/webm"},
    {"ogv", "ogg", PlayableKind::Movie, "video/ogg;video/x-theora+ogg"},
    {"mts", "mpegts", PlayableKind::Movie, "video/mp2t"},
    {"m2ts", "mpegts", PlayableKind::Movie, "video/mp2t"},
    {"ts", "mpegts", PlayableKind::Movie, "video/mp2t"},
    {"ogg", "ogg", PlayableKind::Sound, "audio/ogg;audio/x-vorbis+ogg;audio/x-flac+ogg"},
    {"oga", "ogg", PlayableKind::Sound, "audio/ogg;audio/x-vorbis+ogg;audio/x-flac+ogg"},
    {"opus", "ogg", PlayableKind::Sound, "audio/x-opus+ogg"},
    {"flac", "flac", PlayableKind::Sound, "audio/flac"},
    {"mka", "matroska", PlayableKind::Sound, "audio/x-matroska"},
};

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

}  // namespace

std::span<const PlayableType> PlayableTypes() { return kTypes; }

const PlayableType* PlayableTypeOf(std::string_view path) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return nullptr;
  const std::string_view ext = path.substr(dot + 1);
  if (ext.empty()) return nullptr;
  for (const PlayableType& t : kTypes) {
    const std::string_view name = t.extension;
    if (name.size() == ext.size() &&
        std::equal(name.begin(), name.end(), ext.begin(), [](char a, char b) { return a == Lower(b); }))
      return &t;
  }
  return nullptr;
}

const std::string& PlayableDemuxers() {
  static const std::string list = [] {
    std::string all;
    for (const PlayableType& t : kTypes) {
      std::string_view rest = t.demuxers;
      while (!rest.empty()) {
        const size_t comma = rest.find(',');
        const std::string_view name = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        std::string_view seen = all;
        bool present = false;
        while (!seen.empty() && !present) {
          const size_t c = seen.find(',');
          present = seen.substr(0, c) == name;
          seen = c == std::string_view::npos ? std::string_view() : seen.substr(c + 1);
        }
        if (present) continue;
        if (!all.empty()) all += ',';
        all += name;
      }
    }
    return all;
  }();
  return list;
}

}  // namespace media
