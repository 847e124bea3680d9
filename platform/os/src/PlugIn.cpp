/*
 * Loads a bundle's executable with dlopen and builds objects from it by reading the bundle's
 * Info.plist. CFPlugInTypes maps a type UUID to an array of factory UUIDs, and CFPlugInFactories
 * maps each factory UUID to the name of an exported function, which is looked up with dlsym and
 * called. Open must succeed before CreateInstances can be used, and the library handle stays open
 * until the PlugIn is destroyed.
 */
#include "os/PlugIn.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "os/Bundle.h"
#include "os/InfoPlist.h"
#include "os/PropertyList.h"
#include "qel/QelWideText.h"

namespace plat {

namespace {

using Factory = void* (*)(void* reserved, const char* typeUuid);

// Takes a copy and returns it upper-cased; the lambda takes unsigned char so that bytes above 127
// are passed to toupper as non-negative values.
std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  return text;
}

// The value of a dictionary key compared as a UUID (any case).
const PlistValue* FindUuid(const PlistValue::Dict& dict, const std::string& uuid) {
  // Linear scan that upper-cases both sides on every step, so "abc-1" matches "ABC-1"; if keys
  // differ only by case, the first one in the dictionary's iteration order wins.
  for (const auto& [key, value] : dict) {
    if (Upper(key) == Upper(uuid)) return &value;
  }
  return nullptr;
}

}  // namespace

// Returns null when the path is not a bundle, when the bundle has no executable, or when dlopen
// fails; only the last case prints a reason.
std::unique_ptr<PlugIn> PlugIn::Open(const std::string& bundlePath) {
  std::optional<Bundle> bundle = Bundle::AtPath(bundlePath);
  if (!bundle) return nullptr;
  const std::string executable = bundle->ExecutablePath();
  if (executable.empty()) return nullptr;
  // RTLD_NOW resolves every symbol at load time, so an unresolved one fails here rather than at
  // the first call, and RTLD_LOCAL keeps the plug-in's symbols out of lookups made for later
  // loads.
  void* handle = ::dlopen(executable.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = ::dlerror();
    std::fprintf(stderr, "plug-in %s cannot be loaded: %s\n", QelTerminalText(bundlePath).c_str(),
                 QelTerminalText(why ? why : "?").c_str());
    return nullptr;
  }
  return std::unique_ptr<PlugIn>(new PlugIn(bundle->path(), handle));
}

PlugIn::~PlugIn() {
  if (handle_) ::dlclose(handle_);
}

std::vector<void*> PlugIn::CreateInstances(const std::string& typeUuid) {
  std::vector<void*> made;
  // Info.plist is read again on every call; any missing or wrongly typed section gives an empty
  // vector rather than an error.
  std::optional<PlistValue> info = ReadPropertyListFile(InfoPlistPath(path_));
  const PlistValue* factories = info ? info->Find("CFPlugInFactories") : nullptr;
  const PlistValue* types = info ? info->Find("CFPlugInTypes") : nullptr;
  if (!factories || !factories->AsDict() || !types || !types->AsDict()) return made;
  const PlistValue* ofType = FindUuid(*types->AsDict(), typeUuid);
  if (!ofType || !ofType->AsArray()) return made;
  // Example: types {"T":["F1","F2"]} and factories {"F1":"MakeA"} skip F2 and call MakeA(nullptr,
  // "T").
  for (const PlistValue& factoryUuid : *ofType->AsArray()) {
    std::optional<std::string> uuid = factoryUuid.AsString();
    const PlistValue* function = uuid ? FindUuid(*factories->AsDict(), *uuid) : nullptr;
    std::optional<std::string> name = function ? function->AsString() : std::nullopt;
    if (!name || name->empty()) continue;
    auto factory = reinterpret_cast<Factory>(::dlsym(handle_, name->c_str()));
    if (!factory) continue;
    // Null results are dropped; the caller receives untyped pointers.
    if (void* object = factory(nullptr, typeUuid.c_str())) made.push_back(object);
  }
  return made;
}

}  // namespace plat
