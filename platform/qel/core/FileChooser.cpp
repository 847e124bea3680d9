// File and folder choosers: the backend shows them; the toolkit counts one
// that is up as a modal window in front, and a save chooser's answer is the
// path the program writes, asked about by that path.
#include <glib.h>
#include <sys/stat.h>

#include <atomic>

#include "qel/QelBackend.h"
#include "qel/QelFileChooser.h"
#include "qel/QelWideText.h"

namespace qel {

namespace {
std::atomic<int> g_open{0};
}

bool NameHasExtension(std::string_view name, const std::vector<std::string>& extensions) {
  for (const std::string& ext : extensions) {
    if (ext.empty() || ext.size() > name.size()) continue;
    if (g_ascii_strncasecmp(name.data() + (name.size() - ext.size()), ext.data(), ext.size()) == 0) return true;
  }
  return false;
}

namespace {

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// The answer's path made the final one, asked about where it is another
// than the one confirmed and a file is there; false when the user did not
// agree to replace that file.
bool FinalPathAgreed(const FileChooserRequest& request, FileChooserResult& result) {
  std::string& path = result.paths.front();
  const std::string final = request.finalName ? request.finalName(path, result.filter) : path;
  const bool there = Exists(final);
  if (final != path && there && request.confirmOverwrite) {
    if (!request.replaceFinal || !request.replaceFinal(final)) {
      path = final;
      return false;
    }
  }
  path = final;
  result.replaces = there && request.confirmOverwrite;
  return true;
}

}  // namespace

FileChooserResult RunFileChooser(const FileChooserRequest& request) {
  ++g_open;
  FileChooserRequest asked = request;
  FileChooserResult result;
  for (;;) {
    result = CurrentBackend().RunFileChooser(asked);
    if (!result.chosen || result.paths.empty() || request.action != FileChooserRequest::kSave) break;
    if (FinalPathAgreed(request, result)) break;
    // Not that file: the chooser again, with the name that would be written.
    const std::string& final = result.paths.front();
    const size_t slash = final.rfind('/');
    asked.folder = slash == std::string::npos ? std::string() : final.substr(0, slash + 1);
    asked.name = QelFromUTF8(final.substr(slash + 1));
    if (result.filter >= 0) asked.selectedFilter = result.filter;
  }
  --g_open;
  if (!result.chosen) result.paths.clear();
  if (result.chosen && result.paths.empty()) result.chosen = false;
  if (!result.chosen) result.replaces = false;
  return result;
}

bool FileChooserOpen() { return g_open.load() > 0; }

}  // namespace qel
