/*
 * Loads the extras bundle, keeps the objects it makes, and calls raw entries of each object's
 * function table. Load opens the bundle, creates the objects and, when the settings file is
 * readable, passes each object that file's URL through entry 3. EntryOf maps a menu command to an
 * entry, and Call invokes that entry on every object.
 */
#include "ExtrasPlugIn.h"

#include <unistd.h>

#include "os/Bundle.h"
#include "os/PlugIn.h"
#include "qel/QelCore.h"
#include "qel/QelInput.h"

namespace {

// An object's first word points at its function table; entry 0 is the
// table's own, entries 1 to 3 the object's reference counting and set-up.
using FunctionTable = void* const*;
using InitEntry = void (*)(void* object, const char* url, int32_t reserved);
using CommandEntry = void (*)(void* object);
constexpr int32_t kInitEntry = 3;
constexpr int32_t kLastEntry = 8;

void* EntryOfObject(void* object, int32_t entry) {
  // A null object or a null table yields null, and callers skip a null entry.
  FunctionTable table = object ? *static_cast<FunctionTable*>(object) : nullptr;
  return table ? table[entry] : nullptr;
}

}  // namespace

CExtrasPlugIn::CExtrasPlugIn(std::unique_ptr<plat::PlugIn> plugIn, std::vector<void*> objects)
    : m_pPlugIn(std::move(plugIn)), m_objects(std::move(objects)) {}

CExtrasPlugIn::~CExtrasPlugIn() = default;

std::unique_ptr<CExtrasPlugIn> CExtrasPlugIn::Load(const plat::Bundle& main) {
  std::unique_ptr<plat::PlugIn> plugIn = plat::PlugIn::Open(main.ContentsPath() + "/Extras.bundle");
  if (!plugIn) return nullptr;
  std::vector<void*> objects = plugIn->CreateInstances(kTypeUuid);
  // A bundle that makes no object counts as no plug-in.
  if (objects.empty()) return nullptr;
  const std::string settings = main.ResourcesPath() + "/Extras.plist";
  if (::access(settings.c_str(), R_OK) == 0) {
    const std::string url = qel::input::FileUriOf(settings);
    for (void* object : objects) {
      if (auto init = reinterpret_cast<InitEntry>(EntryOfObject(object, kInitEntry))) init(object, url.c_str(), 0);
    }
  }
  return std::unique_ptr<CExtrasPlugIn>(new CExtrasPlugIn(std::move(plugIn), std::move(objects)));
}

int32_t CExtrasPlugIn::EntryOf(uint32_t command) {
  if (command == QelFourCC("visi")) return 4;
  if (command == QelFourCC("more")) return 5;
  if (command == QelFourCC("avai")) return 6;
  if (command == QelFourCC("feba")) return 8;
  return -1;
}

void CExtrasPlugIn::Call(int32_t entry) {
  // Entries 0 to 3 belong to the table and set-up, so only 4 to 8 can be called here.
  if (entry <= kInitEntry || entry > kLastEntry) return;
  for (void* object : m_objects) {
    if (auto call = reinterpret_cast<CommandEntry>(EntryOfObject(object, entry))) call(object);
  }
}
