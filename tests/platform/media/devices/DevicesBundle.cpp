// Registers FFmpeg's devices as the capture module does when it starts.
#include "common/FFmpeg.h"

extern "C" __attribute__((visibility("default"))) void RegisterDevicesOfBundle() { media::ff::RegisterDevices(); }
