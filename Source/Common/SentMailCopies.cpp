/*
 * Makes the private mail-copy folder on demand and sweeps aged run folders out of it; the sweep
 * reuses SentMailFolder, so it walks only a folder that passed the same check.
 */
#include "SentMailCopies.h"

#include <glib.h>

#include <filesystem>
#include <system_error>

#include "os/UserFolders.h"

namespace fs = std::filesystem;

namespace ORVGF {

namespace {

// "0" .. "98", as the e-mail runs name their folders.
bool IsRunFolderName(const std::string& name) {
  if (name.empty() || name.size() > 2) return false;
  for (char c : name) {
    if (c < '0' || c > '9') return false;
  }
  // Two digits may not start with 0: "7" and "42" pass, while "07", "100" and "" fail.
  return name.size() == 1 || name[0] != '0';
}

std::string AppCacheFolder() { return std::string(g_get_user_cache_dir()) + "/dunsellow"; }

}  // namespace

std::string SentMailFolder() {
  std::error_code ec;
  fs::create_directories(g_get_user_cache_dir(), ec);
  const std::string app = AppCacheFolder();
  const std::string working = app + "/ORVSendmail";
  if (!plat::EnsurePrivateFolder(app) || !plat::EnsurePrivateFolder(working)) return std::string();
  return working;
}

void RemoveExpiredMailCopies() {
  // Nothing was ever e-mailed: nothing is made either.
  std::error_code ec;
  // symlink_status counts a link as present without following it.
  if (!fs::exists(fs::symlink_status(AppCacheFolder() + "/ORVSendmail", ec))) return;
  const std::string folder = SentMailFolder();
  if (folder.empty()) return;
  const auto now = fs::file_time_type::clock::now();
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
    if (!IsRunFolderName(entry.path().filename().string())) continue;
    std::error_code each;
    // Links are skipped even when they lead to a folder, so remove_all here runs only on a real
    // directory.
    if (!entry.is_directory(each) || entry.is_symlink(each)) continue;
    const auto written = fs::last_write_time(entry.path(), each);
    // A failed time read skips the entry; a folder written 25 hours ago is removed, while one
    // written 23 hours ago stays.
    if (!each && now - written > kSentMailKeptFor) fs::remove_all(entry.path(), each);
  }
}

}  // namespace ORVGF
