#include <dlfcn.h>

#include <mutex>

#include "common/FFmpeg.h"
extern "C" {
#include <libavdevice/version.h>
}

namespace media::ff {

void RegisterDevices() {
  Setup();
  static std::once_flag once;
  std::call_once(once, [] {
    // libavformat keeps the device lists it is given for the process's life,
    // and they live in libavdevice: a module bundle that brought libavdevice
    // in and is unloaded must not take them along, or the next look-up of a
    // format (a movie's writer) reads unmapped memory.
    ::dlopen("libavdevice.so." AV_STRINGIFY(LIBAVDEVICE_VERSION_MAJOR), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    avdevice_register_all();
  });
}

}  // namespace media::ff
