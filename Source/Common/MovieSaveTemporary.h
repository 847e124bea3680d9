#pragma once
// The hidden file a movie save encodes into beside its target,
// ".tmpSaveMov-XXXXXX.noindex", before it takes the target's name. It is
// held locked until it has that name (img::CommitLockedTemporary); what a
// save killed part-way left is removed at the next start and by the next
// movie save in that folder.
#include <cstdint>
#include <string>

// A new one in `folder`, locked: its descriptor with `*path` set, or -1.
int CreateMovieSaveTemporary(const std::string& folder, std::string* path);

// Removes from `folder` what killed movie saves left: only files named as
// above, empty or begun as a movie, that no save holds. The number removed.
int32_t SweepMovieSaveTemporaries(const std::string& folder);
