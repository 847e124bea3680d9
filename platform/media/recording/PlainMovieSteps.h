#pragma once
#include <string>

#include "media/PlainMovie.h"

namespace media {

// Tells the test hook (SetPlainMovieStepHook) that `step` is reached.
void PlainMovieStepReached(PlainMovieStep step);

// Makes the names in the folder holding `path` durable.
void SyncFolderOf(const std::string& path);

}  // namespace media
