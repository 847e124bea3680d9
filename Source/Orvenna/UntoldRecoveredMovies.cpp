/*
 * Keeps two lists of recovered-movie paths in the preferences, one for movies named late and one
 * for the rest, each stored as an array of path bytes. Every call reads a list anew and writes it
 * back through Change under one process-wide lock.
 */
#include "UntoldRecoveredMovies.h"

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <mutex>

#include "Profile.h"
#include "os/PropertyList.h"

namespace {

constexpr const WCHAR* kKey = u"Recovered Movies Not Yet Told";
constexpr const WCHAR* kNamedLateKey = u"Recovered Movies Named Late Not Yet Told";

// The recovery's thread notes, the main thread forgets.
std::mutex g_lock;

std::vector<std::string> Noted(const WCHAR* key) {
  std::vector<std::string> paths;
  const std::optional<plat::PlistValue> value = Mac_GetPreferenceValue(key);
  const plat::PlistValue::Array* items = value ? value->AsArray() : nullptr;
  if (!items) return paths;
  for (const plat::PlistValue& item : *items)
    if (const std::vector<uint8_t>* bytes = item.AsData()) paths.emplace_back(bytes->begin(), bytes->end());
  return paths;
}

void Note(const WCHAR* key, const std::vector<std::string>& paths) {
  plat::PlistValue::Array items;
  for (const std::string& path : paths) items.push_back(plat::PlistValue::Data({path.begin(), path.end()}));
  Mac_SetPreferenceValue(key, plat::PlistValue::MakeArray(std::move(items)));
}

// Changes the paths noted under `key`, under the lock; writes only when
// `change` did.
void Change(const WCHAR* key, const std::function<bool(std::vector<std::string>&)>& change) {
  std::lock_guard<std::mutex> hold(g_lock);
  std::vector<std::string> paths = Noted(key);
  if (change(paths)) Note(key, paths);
}

}  // namespace

// `namedLate` picks the list; a path already in it is not added again, and then nothing is
// written.
void NoteUntoldMovie(const std::string& path, bool namedLate) {
  Change(namedLate ? kNamedLateKey : kKey, [&](std::vector<std::string>& paths) {
    if (std::find(paths.begin(), paths.end(), path) != paths.end()) return false;
    paths.push_back(path);
    return true;
  });
}

// Reading also prunes: a path that no longer stats or is not a regular file (stat follows symbolic
// links) is dropped from its list, and the list is rewritten, whether or not the path lies in
// `folder`. Only files directly inside the folder are returned, so "/m" takes "/m/a.mov" but not
// "/m/x/a.mov".
std::vector<UntoldMovie> UntoldMoviesIn(const std::string& folder) {
  std::vector<UntoldMovie> found;
  for (const WCHAR* key : {kKey, kNamedLateKey}) {
    Change(key, [&](std::vector<std::string>& paths) {
      const size_t before = paths.size();
      std::erase_if(paths, [](const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode);
      });
      for (const std::string& path : paths)
        if (path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 &&
            path.find('/', folder.size()) == folder.size() && path.find('/', folder.size() + 1) == std::string::npos)
          found.push_back({path, key == kNamedLateKey});
      return paths.size() != before;
    });
  }
  return found;
}

// Removes each given path from both lists; an empty request returns before touching the
// preferences, and a list is written only when it lost a path.
void ForgetUntoldMovies(const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  for (const WCHAR* key : {kKey, kNamedLateKey}) {
    Change(key, [&](std::vector<std::string>& noted) {
      const size_t before = noted.size();
      std::erase_if(noted, [&](const std::string& path) {
        return std::find(paths.begin(), paths.end(), path) != paths.end();
      });
      return noted.size() != before;
    });
  }
}
