#pragma once
// An installation without its movie reader (the program every movie and
// sound file is read through) is said once, when the program starts: no
// album, editor or recording then says anything of a movie it cannot read,
// and no movie is taken for damaged.
#include <string>

#include "qel/QelWindow.h"

// The message for the reader at `path` (its name when empty), or empty when
// it is there and can be run.
std::u16string MissingReaderMessage(const std::string& path);

// Said over `parent` once the main loop runs, when the reader is missing or
// cannot be run.
void TellWhenReaderIsMissing(WindowRef parent);
