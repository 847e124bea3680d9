// A module bundle that registered FFmpeg's devices and was unloaded leaves
// libavformat's format look-ups working: the device lists they walk stay
// loaded for the process's life.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

extern "C" {
#include <libavdevice/version.h>
#include <libavformat/avformat.h>
}

namespace {

constexpr const char* kDevices = "libavdevice.so." AV_STRINGIFY(LIBAVDEVICE_VERSION_MAJOR);

// In a child, as a look-up through freed lists ends the process: its exit
// status says how far it came.
int InChild(void (*steps)()) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    steps();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

TEST(DeviceList, FormatLookUpsWorkAfterTheBundleThatRegisteredDevicesIsUnloaded) {
  const char* bundle = std::getenv("DUNSELLOW_DEVICES_BUNDLE");
  ASSERT_TRUE(bundle && *bundle);
  static const char* path;
  path = bundle;
  const int status = InChild([] {
    // Only the bundle brings libavdevice in.
    if (::dlopen(kDevices, RTLD_NOW | RTLD_NOLOAD)) ::_exit(10);
    void* handle = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!handle) ::_exit(11);
    auto registerDevices = reinterpret_cast<void (*)()>(::dlsym(handle, "RegisterDevicesOfBundle"));
    if (!registerDevices) ::_exit(12);
    registerDevices();
    ::dlclose(handle);
    // The look-ups a movie's writer and reader make, through every format.
    if (!av_guess_format(nullptr, "movie.mov", nullptr)) ::_exit(13);
    int muxers = 0, demuxers = 0;
    void* at = nullptr;
    while (av_muxer_iterate(&at)) ++muxers;
    at = nullptr;
    while (av_demuxer_iterate(&at)) ++demuxers;
    if (muxers == 0 || demuxers == 0) ::_exit(14);
    if (!::dlopen(kDevices, RTLD_NOW | RTLD_NOLOAD)) ::_exit(15);
  });
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
