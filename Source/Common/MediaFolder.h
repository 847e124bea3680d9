#pragma once
// The media folder setting ("Media Folder") that the main program keeps and
// the plug-ins read: where photos and movies go. Every page reads it here,
// so that all of them use the one folder.
#include <cstdint>
#include <string>

#include "qel/QelTypes.h"

// Units a stored folder may take, terminator included: a path of 4095 bytes
// never takes more.
inline constexpr int32_t kMediaFolderUnits = 4096;

// The stored folder exactly as it was chosen: a Linux name may begin or end
// in blanks, so nothing is trimmed. Empty when none is stored, it is longer
// than kMediaFolderUnits - 1 units or it does not start at the root.
std::u16string StoredMediaFolder();
// The folder the pages use: the stored one, else the default folder, which
// is stored then (`defaulted` says so). Empty when neither can be had.
std::u16string MediaFolderOrDefault(bool* defaulted = nullptr);
// "Capture" in the media folder: where the pages keep photos and movies.
std::u16string CaptureFolderOf(const std::u16string& mediaFolder);

// The Capture folder made where it is missing, inside its media folder but
// never the media folder itself: one that went while the program ran
// (renamed, moved, removed, its disk taken out) is not made again empty,
// leaving the user's photos in two folders of one name.
enum class CaptureFolderState { kReady, kMediaFolderGone, kCannotMake };
CaptureFolderState MakeCaptureFolder(const std::u16string& captureFolder);
// What to say when the media folder of `captureFolder` has gone: its name,
// what became of the photo or movie (`notDone`, a sentence) and what to do.
std::u16string MediaFolderGoneText(const std::u16string& captureFolder, const std::u16string& notDone);

// The stored folder (as StoredMediaFolder): 1 when it is not empty and fits
// `size` units (terminator included), else 0 and an empty buffer.
int vGetCurrentMediaFolder(WCHAR* buffer, int32_t size);
// Stores the folder; 0 for a null path or when it cannot be written.
int vSetCurrentMediaFolder(const WCHAR* path);
// "Document Camera Media" in the user's Documents folder, created when
// missing: 1 with its path, 0 for a null buffer, when it cannot be made or
// does not fit (the buffer is then empty).
int vGetDefaultMediaFolder(WCHAR* buffer, int32_t size);
