#pragma once
// Plug-in bundles that serve a type of object (what CFPlugIn gave): the
// bundle's Info.plist maps each factory's UUID to the name of a function its
// executable exports ("CFPlugInFactories"), and each type's UUID to the
// factories that make objects of it ("CFPlugInTypes"). A factory is called
// as `void* factory(void* reserved, const char* typeUuid)` (reserved: null)
// and answers an object of the type, or null. The executable stays loaded
// while the PlugIn lives; the objects are the plug-in's own.
#include <memory>
#include <string>
#include <vector>

namespace plat {

class PlugIn {
 public:
  // The plug-in at `bundlePath` ("X.bundle"); null when there is no such
  // bundle, it names no executable, or that does not load.
  static std::unique_ptr<PlugIn> Open(const std::string& bundlePath);
  ~PlugIn();
  PlugIn(const PlugIn&) = delete;
  PlugIn& operator=(const PlugIn&) = delete;

  // One object of the type (UUID text, any case) from each of its
  // factories that the executable exports and that answers one.
  std::vector<void*> CreateInstances(const std::string& typeUuid);

 private:
  PlugIn(std::string path, void* handle) : path_(std::move(path)), handle_(handle) {}
  std::string path_;
  void* handle_;
};

}  // namespace plat
