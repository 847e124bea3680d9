#pragma once
// The one list of the file types the suite plays: each extension with the
// FFmpeg demuxers that may read it. A file's type is judged by its
// extension here (the player's lists); its bytes are read only by the
// demuxers of this list (a .mov holding a network playlist is refused).
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace media {

enum class PlayableKind { Movie, Sound };

struct PlayableType {
  const char* extension;  // lower case, without the dot
  const char* demuxers;   // FFmpeg demuxer names, comma-separated
  PlayableKind kind;
  const char* mimeTypes;  // what the desktop calls such files, ';'-separated
};

// Every type, in the order the player lists them.
std::span<const PlayableType> PlayableTypes();

// The type of a path (or ".ext") by its extension, in any letter case;
// null when the suite does not play it.
const PlayableType* PlayableTypeOf(std::string_view path);

// Every demuxer of the list, comma-separated: the only ones FFmpeg may use
// on a file from outside.
const std::string& PlayableDemuxers();

}  // namespace media
