#include "UntoldRecoveredMovies.h"

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <mutex>

#include "Profile.h"
#include "os/PropertyList.h"

namespace {

constexpr const WCHAR* kKey = u"Recovered Movies Not Yet Told";

// The recovery's thread notes, the main thread forgets.
std::mutex g_lock;

std::vector<std::string> Noted() {
  std::vector<std::string> paths;
  const std::optional<plat::PlistValue> value = Mac_GetPreferenceValue(kKey);
  const plat::PlistValue::Array* items = value ? value->AsArray() : nullptr;
  if (!items) return paths;
  for (const plat::PlistValue& item : *items)
    if (const std::vector<uint8_t>* bytes = item.AsData()) paths.emplace_back(bytes->begin(), bytes->end());
  return paths;
}

void Note(const std::vector<std::string>& paths) {
  plat::PlistValue::Array items;
  for (const std::string& path : paths) items.push_back(plat::PlistValue::Data({path.begin(), path.end()}));
  Mac_SetPreferenceValue(kKey, plat::PlistValue::MakeArray(std::move(items)));
}

// Changes the noted paths under the lock; writes only when `change` did.
void Change(const std::function<bool(std::vector<std::string>&)>& change) {
  std::lock_guard<std::mutex> hold(g_lock);
  std::vector<std::string> paths = Noted();
  if (change(paths)) Note(paths);
}

}  // namespace

void NoteUntoldMovie(const std::string& path) {
  Change([&](std::vector<std::string>& paths) {
    if (std::find(paths.begin(), paths.end(), path) != paths.end()) return false;
    paths.push_back(path);
    return true;
  });
}

std::vector<std::string> UntoldMoviesIn(const std::string& folder) {
  std::vector<std::string> found;
  Change([&](std::vector<std::string>& paths) {
    const size_t before = paths.size();
    std::erase_if(paths, [](const std::string& path) {
      struct stat st {};
      return ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode);
    });
    for (const std::string& path : paths)
      if (path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 &&
          path.find('/', folder.size()) == folder.size() && path.find('/', folder.size() + 1) == std::string::npos)
        found.push_back(path);
    return paths.size() != before;
  });
  return found;
}

void ForgetUntoldMovies(const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  Change([&](std::vector<std::string>& noted) {
    const size_t before = noted.size();
    std::erase_if(noted, [&](const std::string& path) {
      return std::find(paths.begin(), paths.end(), path) != paths.end();
    });
    return noted.size() != before;
  });
}
