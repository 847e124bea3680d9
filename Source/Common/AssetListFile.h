#pragma once
// The asset list handed to the photo viewer and the media player: an XML
// file (root SelectedAssetList, one FirstFile, then one FilePath per file in
// order, full paths as text) in a private per-user folder, named from the
// current date-time ("<n>_<n>.xml", "_<k>" added when taken) and created
// exclusively, so no other user can read or replace it.
//
// A path stands in the list as its text, as every reader expects, when XML
// can hold it. A Linux name is any bytes but '/' and 0: one that is not
// UTF-8, or holds a control character XML 1.0 has no place for, stands as a
// "file://" URI whose percent-escapes give its bytes, and reads back exactly
// (lists hold full paths: a relative one that does not fit reads as none).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "CQelStringW.h"

namespace ORVGF {

// Writes the list; the full path of the file, or an empty text when it
// could not be written whole. Lists older than a day are removed first.
CQelStringW CreateXMLFile(std::vector<CQelStringW>& files, CQelStringW firstFile);

// The folder the lists go to (created private); empty when it cannot be.
std::string AssetListFolder();

// True for a list of ours: a file of the folder above (one the user never
// made, so never named to the user).
bool IsOurAssetList(const std::u16string& path);

// Once the viewer or the player has read a list, or could not be started
// to read it: the list goes when it is one of ours; one anywhere else
// belongs to whoever named it and stays. True when it was removed.
bool RemoveAssetList(const std::u16string& path);

// The text a path stands as in a list, and the path a list's text names:
// the text itself, or the bytes its file URI escapes; nothing for a
// "file://" text that names no local path (a bad escape, a 0 byte, another
// host).
std::u16string AssetListText(const std::u16string& path);
std::optional<std::u16string> AssetListPath(const std::u16string& text);

// Lists are read up to this many bytes, entry by entry (never held whole):
// room for 10000 entries of the longest paths the system takes (4095 bytes).
inline constexpr size_t kAssetListMaxBytes = size_t(64) << 20;

// One element of a list as a reader meets it.
struct AssetListEntry {
  bool first = false;   // FirstFile; else FilePath
  std::u16string path;  // decoded; FilePath entries are never empty
  std::optional<std::u16string> libFileId;  // the "LibFileID" attribute
};

enum class AssetListRead {
  kRead,        // the whole list was read
  kCut,         // past `maxBytes`: the entries before the bound were given
  kOtherRoot,   // XML, but not an asset list: nothing was given
  kUnreadable,  // missing, not a regular file, not XML: drop what was given
};

// Reads a list element by element, without holding it whole: each
// FirstFile and FilePath child of the root (names compared without regard
// to case) goes to `take` in document order; a FilePath without text, or
// whose URI names no path, is left out. Element texts are those of the
// element and its descendants, as written.
AssetListRead ReadAssetList(const std::u16string& list, size_t maxBytes,
                            const std::function<void(AssetListEntry&&)>& take);

}  // namespace ORVGF
