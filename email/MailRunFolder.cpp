/*
 * Gives each e-mail run a numbered folder of its own under the sent-mail folder, and removes it
 * when asked. GetSaveFilePath first removes expired copies, then claims a number with mkdir, which
 * fails with EEXIST when that number is in use; when all are in use, the folder written longest
 * ago is emptied and made again. RemoveMailRunFolder lists the folder, calls the test hook, then
 * removes each entry on its own and the folder last.
 */
#include "MailRunFolder.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "SentMailCopies.h"
#include "qel/QelWideText.h"

namespace fs = std::filesystem;

namespace {

// Numbers 0..98: each is tried in turn before any folder is reused.
constexpr int kFolderCount = 99;

std::function<void()>& ListedHook() {
  static std::function<void()> hook;
  return hook;
}

std::u16string AsFolder(const fs::path& folder) { return QelFromUTF8(folder.string() + "/"); }

}  // namespace

int32_t GetSaveFilePath(std::u16string* out) {
  if (!out) return 0;
  const std::string working = ORVGF::SentMailFolder();
  if (working.empty()) return 0;
  const fs::path base(working);
  ORVGF::RemoveExpiredMailCopies();
  for (int n = 0; n < kFolderCount; ++n) {
    const fs::path candidate = base / std::to_string(n);
    // One call both tests and claims the number.
    if (::mkdir(candidate.c_str(), 0700) == 0) {
      *out = AsFolder(candidate);
      return 1;
    }
    // Any failure other than a number in use gives 0 at once.
    if (errno != EEXIST) return 0;
  }
  // Every number is taken: the folder written longest ago goes.
  fs::path oldest;
  // Starts at the latest time, so any folder whose time can be read beats it; one whose time
  // cannot be read is passed over.
  fs::file_time_type oldestTime = fs::file_time_type::max();
  for (int n = 0; n < kFolderCount; ++n) {
    const fs::path candidate = base / std::to_string(n);
    std::error_code ec;
    const auto written = fs::last_write_time(candidate, ec);
    if (!ec && written < oldestTime) {
      oldestTime = written;
      oldest = candidate;
    }
  }
  std::error_code ec;
  // A failed remove_all gives -1 and sets ec: either way, no folder.
  if (oldest.empty() || fs::remove_all(oldest, ec) == static_cast<std::uintmax_t>(-1) || ec) return 0;
  if (::mkdir(oldest.c_str(), 0700) != 0) return 0;
  *out = AsFolder(oldest);
  return 1;
}

void RemoveMailRunFolder(const std::u16string& folder) {
  const fs::path path(QelToUTF8(folder));
  std::error_code ec;
  std::vector<fs::path> entries;
  // The listing stops at its first error: a missing folder gives no entries, and only the final
  // remove is tried.
  for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
  if (ListedHook()) ListedHook()();
  // Each on its own: std::filesystem::remove_all of the folder gives up at
  // the first entry already gone, leaving the rest.
  for (const fs::path& entry : entries) fs::remove_all(entry, ec);
  // Leaves the folder in place, quietly, when something is still in it.
  fs::remove(path, ec);
}

void SetMailRunFolderListedHook(std::function<void()> hook) { ListedHook() = std::move(hook); }
