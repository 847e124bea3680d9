#pragma once
// The leftover recordings that cannot be made into movies and were named to
// the user, kept in the program's preferences with what the file system
// said of each (device, inode, size, time): each is named once and not read
// again until it changes. Paths are kept as their bytes. Any thread.
#include <string>
#include <vector>

#include "media/MovieRecovery.h"

struct NamedLeftover {
  std::string path;
  media::LeftoverIdentity identity;
};

// Those noted in `folder`.
std::vector<media::LeftoverIdentity> NamedLeftoversIn(const std::string& folder);

// Of those noted in `folder`, only `still` stay noted: the others changed or
// are gone.
void KeepNamedLeftoversIn(const std::string& folder, const std::vector<NamedLeftover>& still);

// The user was told of this one.
void NoteNamedLeftover(const NamedLeftover& leftover);
