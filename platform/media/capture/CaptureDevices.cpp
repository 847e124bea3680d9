/*
 * Lists capture devices. Real cameras come from probing V4L2 nodes, and real microphones from
 * FFmpeg's pulse listing, or alsa when pulse yields none. One synthetic lavfi device per kind is
 * added in SyntheticOnly mode, or in Auto mode when no real device was found. A singleton Settings
 * holds the mode and the synthetic descriptions; the descriptions are parsed from the environment
 * on first use and can be replaced by the setters. Until SetDeviceMode is called, the mode is read
 * from the environment on every call. FindInput and FindDevice search a list and skip unavailable
 * devices, and FindUsbCameraName maps USB ids to a camera's input name through sysfs.
 */
#include "media/CaptureDevices.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <mutex>

#include "common/FFmpeg.h"
#include "capture/V4l2Probe.h"

namespace media {
namespace {

// "key=value,key=value" from an environment variable, for programs whose
// stand-ins a test scripts from outside (each plug-in has its own copy of
// this layer, so calls in one binary do not reach another).
std::vector<std::pair<std::string, std::string>> EnvironmentPairs(const char* variable) {
  std::vector<std::pair<std::string, std::string>> pairs;
  const char* text = std::getenv(variable);
  if (!text) return pairs;
  std::string all = text;
  // The bound includes all.size(), so a trailing empty item is visited. Items without '=' are
  // dropped, and a value keeps everything after its first '='. For example, "fps=30,x,name=a=b"
  // gives (fps, 30) and (name, a=b).
  for (size_t at = 0; at <= all.size();) {
    size_t end = all.find(',', at);
    if (end == std::string::npos) end = all.size();
    std::string item = all.substr(at, end - at);
    size_t eq = item.find('=');
    if (eq != std::string::npos) pairs.emplace_back(item.substr(0, eq), item.substr(eq + 1));
    at = end + 1;
  }
  return pairs;
}

int64_t Number(const std::string& text, int64_t fallback) {
  char* end = nullptr;
  long long v = std::strtoll(text.c_str(), &end, 10);
  // The whole text must be digits with an optional sign: "12x" or "" gives the fallback.
  return end && end != text.c_str() && *end == 0 ? v : fallback;
}

SyntheticCamera CameraFromEnvironment() {
  SyntheticCamera camera;
  for (const auto& [key, value] : EnvironmentPairs("DUNSELLOW_SYNTHETIC_CAMERA")) {
    if (key == "bounds") {
      int w = 0, h = 0;
      // Expects "WIDTHxHEIGHT", such as "640x480"; anything else, or a size of zero or less, keeps
      // the default bounds.
      if (std::sscanf(value.c_str(), "%dx%d", &w, &h) == 2 && w > 0 && h > 0) camera.bounds = {w, h};
    } else if (key == "fps") {
      double fps = std::atof(value.c_str());
      // atof gives 0 for text that is not a number, which the range test rejects.
      if (fps > 0 && fps <= 240) camera.fps = fps;
    } else if (key == "lose_at") {
      camera.loseAtFrame = Number(value, -1);
    } else if (key == "lose_when") {
      camera.loseWhen = value;
    } else if (key == "first_after_ms") {
      // A negative delay is raised to 0.
      camera.firstAfterMs = std::max<int64_t>(Number(value, 0), 0);
    } else if (key == "bad_at") {
      camera.badFrameAt = Number(value, -1);
    } else if (key == "stamp") {
      camera.stampClock = Number(value, 0) != 0;
    } else if (key == "pattern") {
      camera.stillBars = value == "bars";
    } else if (key == "name") {
      camera.name = value;
    } else if (key == "input") {
      camera.inputs = {value};
    } else if (key == "inputs") {  // several, split by '|'
      camera.inputs.clear();
      for (size_t at = 0; at <= value.size();) {
        // Splits on '|' and drops empty pieces: "A||B|" gives A and B, and a value of only
        // separators falls back to "Input 1".
        size_t end = std::min(value.find('|', at), value.size());
        if (end > at) camera.inputs.push_back(value.substr(at, end - at));
        at = end + 1;
      }
      if (camera.inputs.empty()) camera.inputs = {"Input 1"};
    }
  }
  return camera;
}

SyntheticMicrophone MicrophoneFromEnvironment() {
  SyntheticMicrophone microphone;
  for (const auto& [key, value] : EnvironmentPairs("DUNSELLOW_SYNTHETIC_MICROPHONE")) {
    if (key == "rate") {
      int64_t rate = Number(value, 0);
      // A rate or channel count out of range keeps the default.
      if (rate >= 8000 && rate <= 192000) microphone.sampleRate = uint32_t(rate);
    } else if (key == "channels") {
      int64_t channels = Number(value, 0);
      if (channels == 1 || channels == 2) microphone.channels = uint16_t(channels);
    } else if (key == "lose_after") {
      microphone.loseAfterBlocks = Number(value, -1);
    } else if (key == "lose_when") {
      microphone.loseWhen = value;
    } else if (key == "beep") {
      microphone.beepEachSecond = Number(value, 0) != 0;
    } else if (key == "late") {
      microphone.lateMs = std::max<int64_t>(0, Number(value, 0));
    } else if (key == "delay") {
      // The delay is clamped to 0 to 10000 ms.
      microphone.delayMs = std::clamp<int64_t>(Number(value, 0), 0, 10000);
    } else if (key == "name") {
      microphone.name = value;
    } else if (key == "input") {
      microphone.inputs = {value};
    }
  }
  return microphone;
}

// The camera and microphone members are parsed from the environment once, when the singleton is
// built. Later changes to those variables are not seen, unlike the mode, which is read from the
// environment on each call.
struct Settings {
  std::mutex mutex;
  bool modeSet = false;
  DeviceMode mode = DeviceMode::Auto;
  SyntheticCamera camera = CameraFromEnvironment();
  SyntheticMicrophone microphone = MicrophoneFromEnvironment();
};

Settings& TheSettings() {
  // A function-local static is built once, and its first construction is thread-safe.
  static Settings settings;
  return settings;
}

DeviceMode ModeFromEnvironment() {
  // An unset or unknown value means Auto.
  const char* value = std::getenv("DUNSELLOW_CAPTURE_DEVICES");
  if (!value) return DeviceMode::Auto;
  if (std::strcmp(value, "synthetic") == 0) return DeviceMode::SyntheticOnly;
  if (std::strcmp(value, "real") == 0) return DeviceMode::RealOnly;
  return DeviceMode::Auto;
}

// A camera with one input is picked by its own name: UVC cameras all call
// their one input "Camera 1", which would not tell two cameras apart.
std::vector<std::string> CameraInputNames(const V4l2Info& info) {
  // Inputs "A" and "B" on card "Cam" give "Cam: A" and "Cam: B"; a card with no inputs gives an
  // empty list.
  if (info.inputs.size() == 1) return {info.card};
  std::vector<std::string> names;
  for (const std::string& input : info.inputs) names.push_back(info.card + ": " + input);
  return names;
}

std::vector<CaptureDevice> RealCameras() {
  std::vector<CaptureDevice> devices;
  for (const std::string& node : V4l2Nodes()) {
    V4l2Info info;
    bool ok = ProbeV4l2(node, &info);
    // A node that fails to probe is kept only when it is busy. It is then listed under its node
    // path, marked unavailable, and has no inputs.
    if (!ok && !info.busy) continue;
    CaptureDevice device;
    device.kind = DeviceKind::Video;
    device.id = node;
    device.backend = "video4linux2";
    if (ok) {
      device.name = info.card;
      device.inputs = CameraInputNames(info);
    } else {
      device.name = node;
      device.unavailable = true;
    }
    devices.push_back(std::move(device));
  }
  return devices;
}

std::vector<CaptureDevice> ListSources(const char* backend, bool (*keep)(const char* name)) {
  std::vector<CaptureDevice> devices;
  ff::RegisterDevices();
  const AVInputFormat* format = av_find_input_format(backend);
  AVDeviceInfoList* list = nullptr;
  // The list is freed on every path, including a failed listing.
  if (!format || avdevice_list_input_sources(format, nullptr, nullptr, &list) < 0 || !list) {
    avdevice_free_list_devices(&list);
    return devices;
  }
  for (int i = 0; i < list->nb_devices; ++i) {
    const AVDeviceInfo* info = list->devices[i];
    if (!info->device_name || !keep(info->device_name)) continue;
    CaptureDevice device;
    device.kind = DeviceKind::Sound;
    device.id = info->device_name;
    device.backend = backend;
    // The description is preferred for the name, and the one input carries the same name, so
    // FindInput can match it.
    device.name = info->device_description ? info->device_description : info->device_name;
    device.inputs = {device.name};
    devices.push_back(std::move(device));
  }
  avdevice_free_list_devices(&list);
  return devices;
}

bool KeepPulseSource(const char* name) {
  size_t n = std::strlen(name);
  // Only a name longer than ".monitor" and ending in it is dropped.
  return !(n > 8 && std::strcmp(name + n - 8, ".monitor") == 0);  // loop-backs of outputs
}

bool KeepAlsaSource(const char* name) {
  // Keeps only the plughw: entries, which convert formats.
  return std::strncmp(name, "plughw:", 7) == 0;  // one per card and device, converting
}

std::vector<CaptureDevice> RealMicrophones() {
  std::vector<CaptureDevice> devices = ListSources("pulse", KeepPulseSource);
  // Alsa is asked only when pulse lists no usable source.
  if (devices.empty()) devices = ListSources("alsa", KeepAlsaSource);
  return devices;
}

}  // namespace

void SetDeviceMode(DeviceMode mode) {
  std::lock_guard lock(TheSettings().mutex);
  TheSettings().mode = mode;
  TheSettings().modeSet = true;
}

DeviceMode GetDeviceMode() {
  std::lock_guard lock(TheSettings().mutex);
  return TheSettings().modeSet ? TheSettings().mode : ModeFromEnvironment();
}

void SetSyntheticCamera(const SyntheticCamera& camera) {
  std::lock_guard lock(TheSettings().mutex);
  TheSettings().camera = camera;
}

SyntheticCamera GetSyntheticCamera() {
  std::lock_guard lock(TheSettings().mutex);
  return TheSettings().camera;
}

void SetSyntheticMicrophone(const SyntheticMicrophone& microphone) {
  std::lock_guard lock(TheSettings().mutex);
  TheSettings().microphone = microphone;
}

SyntheticMicrophone GetSyntheticMicrophone() {
  std::lock_guard lock(TheSettings().mutex);
  return TheSettings().microphone;
}

std::vector<CaptureDevice> ListVideoDevices() {
  DeviceMode mode = GetDeviceMode();
  std::vector<CaptureDevice> devices;
  if (mode != DeviceMode::SyntheticOnly) devices = RealCameras();
  // RealOnly never adds the synthetic device, even when no real one was found.
  if (mode == DeviceMode::SyntheticOnly || (mode == DeviceMode::Auto && devices.empty())) {
    SyntheticCamera camera = GetSyntheticCamera();
    CaptureDevice device;
    device.kind = DeviceKind::Video;
    device.name = camera.name;
    device.id = "synthetic";
    device.backend = "lavfi";
    device.inputs = camera.inputs;
    devices.push_back(std::move(device));
  }
  return devices;
}

std::vector<CaptureDevice> ListSoundDevices() {
  DeviceMode mode = GetDeviceMode();
  std::vector<CaptureDevice> devices;
  if (mode != DeviceMode::SyntheticOnly) devices = RealMicrophones();
  if (mode == DeviceMode::SyntheticOnly || (mode == DeviceMode::Auto && devices.empty())) {
    SyntheticMicrophone microphone = GetSyntheticMicrophone();
    CaptureDevice device;
    device.kind = DeviceKind::Sound;
    device.name = microphone.name;
    device.id = "synthetic";
    device.backend = "lavfi";
    device.inputs = microphone.inputs;
    devices.push_back(std::move(device));
  }
  return devices;
}

// Returns the first match in list order; both output pointers may be null.
bool FindInput(const std::vector<CaptureDevice>& devices, const std::string& inputName,
               size_t* device, int* input) {
  for (size_t d = 0; d < devices.size(); ++d) {
    if (devices[d].unavailable) continue;
    for (size_t i = 0; i < devices[d].inputs.size(); ++i) {
      if (devices[d].inputs[i] != inputName) continue;
      if (device) *device = d;
      if (input) *input = int(i);
      return true;
    }
  }
  return false;
}

bool FindDevice(const std::vector<CaptureDevice>& devices, const std::string& id,
                CaptureDevice* found) {
  for (const CaptureDevice& device : devices) {
    // A matching id on an unavailable device is passed over, and the search continues.
    if (device.id != id || device.unavailable) continue;
    if (found) *found = device;
    return true;
  }
  return false;
}

std::string FindUsbCameraName(uint16_t vendor, uint16_t product) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // With the error_code overload, a missing directory ends the loop quietly and the result is
  // empty.
  for (const auto& entry : fs::directory_iterator("/sys/class/video4linux", ec)) {
    // The node's device is a USB interface; the USB device above it holds the ids.
    fs::path dir = fs::canonical(entry.path() / "device", ec);
    if (ec) continue;
    // Walks up from the node's resolved device path to the first ancestor holding both idVendor
    // and idProduct. That ancestor decides: on a mismatch the walk stops and the next node is
    // tried.
    for (; !dir.empty() && dir != dir.root_path(); dir = dir.parent_path()) {
      std::ifstream vendorFile(dir / "idVendor"), productFile(dir / "idProduct");
      if (!vendorFile || !productFile) continue;
      unsigned v = 0, p = 0;
      vendorFile >> std::hex >> v;
      productFile >> std::hex >> p;
      if (v != vendor || p != product) break;
      V4l2Info info;
      if (!ProbeV4l2("/dev/" + entry.path().filename().string(), &info)) break;
      // Gives the name ListVideoDevices would show for this camera's first input.
      return CameraInputNames(info).front();
    }
  }
  return {};
}

}  // namespace media
