/*
 * Warns before Save As makes a file whose name reads the same as the edited file's or a
 * neighbour's. AgreeToALookAlike first compares the chosen path with the file's own, then scans
 * the chosen folder. It asks with a Save/Cancel box and goes on at once when no twin is found.
 * HasALookAlike runs the same folder scan for one path.
 */
#include "LookAlikeNames.h"

#include <filesystem>
#include <system_error>

#include "DlgWarning.h"
#include "EditFiles.h"
#include "EditGlobals.h"
#include "EditTexts.h"
#include "qel/QelWideText.h"

namespace {

// Another entry of `path`'s folder whose name reads the same as its own.
bool AnotherReadsAlike(const std::u16string& path, const std::u16string& skipped) {
  // With no slash, npos + 1 wraps to 0, so the whole path is the name and the current folder is
  // scanned.
  const size_t slash = path.rfind(u'/');
  const std::u16string own = path.substr(slash + 1);
  const std::u16string folder = slash == std::u16string::npos ? std::u16string() : path.substr(0, slash + 1);
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path dir(folder.empty() ? std::string(".") : QelToUTF8(folder));
  // Entries denied by permission are skipped. Any other error ends the scan, which then reports no
  // twin.
  for (fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::u16string name = QelFromUTF8(it->path().filename().string());
    // Both the name itself and the `skipped` path are left out, so a file never counts as its own
    // twin.
    if (name != own && folder + name != skipped && QelNamesReadAlike(name, own)) return true;
  }
  return false;
}

}  // namespace

bool AgreeToALookAlike(WindowRef parent, const std::u16string& chosen, const std::u16string& own, bool movie,
                       bool replaces) {
  // The user was asked about that very name and agreed to replace it.
  if (replaces) return true;
  const std::u16string name = chosen.substr(chosen.rfind(u'/') + 1);
  std::u16string text;
  // The edited file's own name is checked first. The folder scan passes `own` as skipped, so the
  // edited file is not reported a second time.
  if (ReadsTheSameAs(chosen, own)) {
    text = movie ? vLoadResFormat(77,
                                  u"\u201C%s\u201D reads the same as the movie\u2019s own name but is another name: a "
                                  u"second file would be made beside the movie, which is kept as it is.",
                                  name)
                 : vLoadResFormat(74,
                                  u"\u201C%s\u201D reads the same as the photo\u2019s own name but is another name: a "
                                  u"second file would be made beside the photo, which is kept as it is.",
                                  name);
  } else if (AnotherReadsAlike(chosen, own)) {
    text = vLoadResFormat(81,
                          u"\u201C%s\u201D reads the same as the name of another file in that folder but is another "
                          u"name: a second file would be made beside it, which is kept as it is.",
                          name);
  } else {
    return true;
  }
  text += u"\n\n" + (movie ? ResText(78, u"Save the edited movie as that second file?")
                           : ResText(75, u"Save the edited photo as that second file?"));
  const WarningButtons words{ResText(69, u"Save"), {}, false};
  // Only the first button, Save, lets the save go on. Cancel or closing the box stops it.
  return vMessageBox(parent, text.c_str(), nullptr, kWarnOKCancel, words) == 0;
}

// Passing the path as its own skipped entry leaves out only the file itself.
bool HasALookAlike(const std::u16string& path) { return AnotherReadsAlike(path, path); }
