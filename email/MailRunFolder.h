#pragma once
// The private folder that holds the copies of one e-mail run:
// "<cache>/dunsellow/ORVSendmail/<n>/", mode 0700. Every run gets a folder
// of its own, because a mail program may still be reading the copies of an
// earlier message when the next one is made.
#include <cstdint>
#include <functional>
#include <string>

// Makes a fresh numbered folder for this run and gives its path ending in
// "/". Folders kept their time (SentMailCopies.h) are removed first; the
// first number 0..98 not in use is taken, and when all are in use the
// oldest is emptied and reused. 0 when no folder could be had.
int32_t GetSaveFilePath(std::u16string* out);

// Removes a run's folder and its copies. The copier of a cancelled run may
// be removing the file it was writing meanwhile: a copy gone under it does
// not keep the others, nor the folder.
void RemoveMailRunFolder(const std::u16string& folder);

// Tests: called once the folder's files are listed, before any is removed.
void SetMailRunFolderListedHook(std::function<void()> hook);
