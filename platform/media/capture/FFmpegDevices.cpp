#include <mutex>

#include "common/FFmpeg.h"

namespace media::ff {

void RegisterDevices() {
  Setup();
  static std::once_flag once;
  std::call_once(once, [] { avdevice_register_all(); });
}

}  // namespace media::ff
