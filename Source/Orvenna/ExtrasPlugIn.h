#pragma once
// The extras plug-in: "Contents/Extras.bundle" of the main bundle, when it
// is there. Each object it makes of the extras type is told once where the
// program's "Extras.plist" lies (entry 3 of its function table); the menu
// commands 'visi', 'more', 'avai' and 'feba' call entries 4, 5, 6 and 8.
// What those do is the plug-in's business. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plat {
class Bundle;
class PlugIn;
}  // namespace plat

class CExtrasPlugIn {
 public:
  static constexpr const char* kTypeUuid = "D839960B-4D6E-1226-803A-0050E4C00067";

  // The plug-in of `main`, or null when it has none or it makes no object.
  static std::unique_ptr<CExtrasPlugIn> Load(const plat::Bundle& main);
  ~CExtrasPlugIn();
  CExtrasPlugIn(const CExtrasPlugIn&) = delete;
  CExtrasPlugIn& operator=(const CExtrasPlugIn&) = delete;

  // The entry of the function table that serves a menu command; -1 for a
  // command that is not the plug-in's.
  static int32_t EntryOf(uint32_t command);
  // Calls that entry of every object, with the object alone.
  void Call(int32_t entry);

 private:
  CExtrasPlugIn(std::unique_ptr<plat::PlugIn> plugIn, std::vector<void*> objects);
  std::unique_ptr<plat::PlugIn> m_pPlugIn;
  std::vector<void*> m_objects;
};
