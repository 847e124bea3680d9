/*
 * Keeps the named leftovers in one preference key as an array of dictionaries: the path as raw
 * bytes and the identity's five numbers as integers. Each call reads the list anew, and changes go
 * through Change, which reads, edits and writes back under one process-wide lock so that
 * concurrent edits are not lost.
 */
#include "NamedLeftovers.h"

#include <algorithm>
#include <functional>
#include <mutex>

#include "Profile.h"
#include "os/PropertyList.h"

namespace {

constexpr const WCHAR* kKey = u"Leftover Recordings Named";

// The recovery's thread keeps, the main thread notes.
std::mutex g_lock;

// A missing or non-integer value reads as 0.
int64_t Number(const plat::PlistValue::Dict& item, const char* key) {
  const auto found = item.find(key);
  return found == item.end() ? 0 : found->second.AsInteger().value_or(0);
}

// Entries that are not dictionaries or lack Path as data are skipped; Device and Inode, stored as
// signed integers, convert back to their full unsigned values.
std::vector<NamedLeftover> Noted() {
  std::vector<NamedLeftover> noted;
  const std::optional<plat::PlistValue> value = Mac_GetPreferenceValue(kKey);
  const plat::PlistValue::Array* items = value ? value->AsArray() : nullptr;
  if (!items) return noted;
  for (const plat::PlistValue& entry : *items) {
    const plat::PlistValue::Dict* item = entry.AsDict();
    const plat::PlistValue* path = entry.Find("Path");
    const std::vector<uint8_t>* bytes = path ? path->AsData() : nullptr;
    if (!item || !bytes) continue;
    noted.push_back({std::string(bytes->begin(), bytes->end()),
                     {uint64_t(Number(*item, "Device")), uint64_t(Number(*item, "Inode")), Number(*item, "Size"),
                      Number(*item, "Modified"), Number(*item, "ModifiedNanoseconds")}});
  }
  return noted;
}

void Note(const std::vector<NamedLeftover>& noted) {
  plat::PlistValue::Array items;
  for (const NamedLeftover& n : noted) {
    const media::LeftoverIdentity& id = n.identity;
    items.push_back(plat::PlistValue::MakeDict({
        {"Path", plat::PlistValue::Data({n.path.begin(), n.path.end()})},
        {"Device", plat::PlistValue::Integer(int64_t(id.device))},
        {"Inode", plat::PlistValue::Integer(int64_t(id.inode))},
        {"Size", plat::PlistValue::Integer(id.size)},
        {"Modified", plat::PlistValue::Integer(id.modifiedSeconds)},
        {"ModifiedNanoseconds", plat::PlistValue::Integer(id.modifiedNanoseconds)},
    }));
  }
  Mac_SetPreferenceValue(kKey, plat::PlistValue::MakeArray(std::move(items)));
}

// Only files directly in `folder` match: with "/a/b", "/a/b/c.mov" matches, but "/a/b/d/c.mov",
// "/a/bc" and "/a/b/" do not.
bool In(const std::string& path, const std::string& folder) {
  return path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 &&
         path[folder.size()] == '/' && path.find('/', folder.size() + 1) == std::string::npos;
}

// Changes the noted leftovers under the lock; writes only when `change` did.
void Change(const std::function<bool(std::vector<NamedLeftover>&)>& change) {
  std::lock_guard<std::mutex> hold(g_lock);
  std::vector<NamedLeftover> noted = Noted();
  if (change(noted)) Note(noted);
}

}  // namespace

// Only reads, so it holds the lock itself and never writes.
std::vector<media::LeftoverIdentity> NamedLeftoversIn(const std::string& folder) {
  std::vector<media::LeftoverIdentity> found;
  std::lock_guard<std::mutex> hold(g_lock);
  for (const NamedLeftover& n : Noted())
    if (In(n.path, folder)) found.push_back(n.identity);
  return found;
}

// Entries are matched to `still` by identity, not path, so a changed file is dropped and can be
// named again; the list is written only when something was removed.
void KeepNamedLeftoversIn(const std::string& folder, const std::vector<NamedLeftover>& still) {
  Change([&](std::vector<NamedLeftover>& noted) {
    const size_t before = noted.size();
    std::erase_if(noted, [&](const NamedLeftover& n) {
      return In(n.path, folder) && std::none_of(still.begin(), still.end(), [&](const NamedLeftover& s) {
               return s.identity == n.identity;
             });
    });
    return noted.size() != before;
  });
}

// Replaces any entry with the same path, so each path is noted once and the newest is last; the
// list is always written.
void NoteNamedLeftover(const NamedLeftover& leftover) {
  Change([&](std::vector<NamedLeftover>& noted) {
    std::erase_if(noted, [&](const NamedLeftover& n) { return n.path == leftover.path; });
    noted.push_back(leftover);
    return true;
  });
}
