/*
 * Looks up a path's playable type by its extension in a fixed table, and builds the
 * comma-separated list of every demuxer the table names, each only once. The lookup lowers the
 * path's extension before comparing it with the table's names, which are all lower case.
 */
#include "media/PlayableTypes.h"

#include <algorithm>
#include <iterator>

namespace media {

namespace {

// The mov demuxer reads QuickTime, MP4 and its kin; "mpegvideo" and "m4v"
// take elementary streams saved under those names. None of these opens
// another file or URL on its own (the mov demuxer's references are off).
constexpr PlayableType kTypes[] = {
    {"mov", "mov", PlayableKind::Movie},
    {"mp4", "mov", PlayableKind::Movie},
    {"m4v", "mov,m4v", PlayableKind::Movie},
    {"avi", "avi", PlayableKind::Movie},
    {"mpg", "mpeg,mpegvideo", PlayableKind::Movie},
    {"mpeg", "mpeg,mpegvideo", PlayableKind::Movie},
    {"3gp", "mov", PlayableKind::Movie},
    {"dv", "dv", PlayableKind::Movie},
    {"wav", "wav", PlayableKind::Sound},
    {"aif", "aiff", PlayableKind::Sound},
    {"aiff", "aiff", PlayableKind::Sound},
    {"aifc", "aiff", PlayableKind::Sound},
    {"mp3", "mp3", PlayableKind::Sound},
    {"m4a", "mov", PlayableKind::Sound},
    {"aac", "aac", PlayableKind::Sound},
    {"au", "au", PlayableKind::Sound},
};

// Only ASCII letters are lowered; every other byte, UTF-8 included, stays as it is.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

}  // namespace

std::span<const PlayableType> PlayableTypes() { return kTypes; }

const PlayableType* PlayableTypeOf(std::string_view path) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  // The dot must come after the last slash: "/clips.d/movie" has no extension and gives null.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return nullptr;
  const std::string_view ext = path.substr(dot + 1);
  // A path ending in a dot, such as "movie.", names no type.
  if (ext.empty()) return nullptr;
  for (const PlayableType& t : kTypes) {
    const std::string_view name = t.extension;
    // Lengths are compared first, so "mp" never matches "mp4"; "MOV" matches "mov".
    if (name.size() == ext.size() &&
        std::equal(name.begin(), name.end(), ext.begin(), [](char a, char b) { return a == Lower(b); }))
      return &t;
  }
  return nullptr;
}

const std::string& PlayableDemuxers() {
  // Built once, on the first call; later calls answer the same string.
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
        // Skips a name already in the list, so the result is
        // "mov,m4v,avi,mpeg,mpegvideo,dv,wav,aiff,mp3,aac,au".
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
