#pragma once
#include "media/PlainMovie.h"

namespace media {

// Tells the test hook (SetPlainMovieStepHook) that `step` is reached.
void PlainMovieStepReached(PlainMovieStep step);

}  // namespace media
