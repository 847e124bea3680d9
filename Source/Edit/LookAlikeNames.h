#pragma once
// Names that read the same: a name whose bytes are not text (or that holds
// a control character) is shown with U+FFFD, two names may differ only by
// Unicode normalisation (a composed or a decomposed "é") or by a character
// that shows as nothing (a byte order mark, a zero-width space), and
// another file may carry such a twin as its own name. The editors ask
// before they make such a second file, and say which file a later question
// is about.
#include <string>

#include "ORVPubTools.h"

// Save As chose `chosen` for the photo or movie at `own`: unless the user
// agreed to replace a file by that very name (`replaces`), when its name
// reads the same as `own`'s or as another file's in that folder, the user
// is asked whether a second file that reads the same is to be made beside
// it. True when the save may go on.
bool AgreeToALookAlike(WindowRef parent, const std::u16string& chosen, const std::u16string& own, bool movie,
                       bool replaces);

// Another file beside `path` has a name that reads the same as its own.
bool HasALookAlike(const std::u16string& path);
