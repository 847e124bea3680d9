/*
 * Lists and sets a camera's image controls. Video4linux2 devices open their node for each call and
 * close it again. Lavfi devices use one process-wide table of three controls under g_standInMutex
 * instead. ApplyStandInControls reads brightness and contrast from that table and applies them to
 * frames through a lookup table. ListCameraControls walks the driver's controls with the NEXT_CTRL
 * flag. It keeps only enabled, writable controls of the user or camera class and of integer,
 * boolean or menu type, each with its current value.
 */
#include "media/CameraControls.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace media {
namespace {

int Ioctl(int fd, unsigned long request, void* arg) {
  int r;
  // Retries a call cut short by a signal, so EINTR never reaches the callers.
  do r = ioctl(fd, request, arg);
  while (r < 0 && errno == EINTR);
  return r;
}

// The stand-in camera's settings, kept for the process.
std::mutex g_standInMutex;
std::vector<CameraControl>& StandInControls() {
  static std::vector<CameraControl> controls = [] {
    std::vector<CameraControl> c(3);
    c[0] = {V4L2_CID_BRIGHTNESS, "Brightness", CameraControl::Integer, -64, 64, 1, 0, 0, {}};
    c[1] = {V4L2_CID_CONTRAST, "Contrast", CameraControl::Integer, 0, 100, 1, 50, 50, {}};
    c[2] = {V4L2_CID_AUTO_WHITE_BALANCE, "White Balance, Automatic", CameraControl::Boolean, 0, 1, 1, 1, 1, {}};
    return c;
  }();
  return controls;
}

// Image settings only: the user class (picture) and the camera class
// (exposure, focus), not the codec or streaming classes.
bool IsImageControl(uint32_t id) {
  uint32_t cls = V4L2_CTRL_ID2CLASS(id);
  return cls == V4L2_CTRL_CLASS_USER || cls == V4L2_CTRL_CLASS_CAMERA;
}

int OpenCamera(const CaptureDevice& device) {
  // Returns -1 for any device other than a video4linux2 video device, the same result as a failed
  // open, so callers need only one check.
  if (device.kind != DeviceKind::Video || device.backend != "video4linux2") return -1;
  return open(device.id.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
}

}  // namespace

std::vector<CameraControl> ListCameraControls(const CaptureDevice& device) {
  if (device.kind == DeviceKind::Video && device.backend == "lavfi") {
    std::lock_guard lock(g_standInMutex);
    return StandInControls();
  }
  std::vector<CameraControl> controls;
  int fd = OpenCamera(device);
  if (fd < 0) return controls;
  v4l2_queryctrl query{};
  // With the NEXT_CTRL flag the driver returns the first control whose id is above the one given;
  // starting from the bare flag yields the first control. The loop ends when the ioctl fails after
  // the last one.
  query.id = V4L2_CTRL_FLAG_NEXT_CTRL;
  while (Ioctl(fd, VIDIOC_QUERYCTRL, &query) == 0) {
    uint32_t id = query.id;
    // The flag is set again before any continue, so skipped controls still move the walk forward.
    query.id |= V4L2_CTRL_FLAG_NEXT_CTRL;
    if ((query.flags & (V4L2_CTRL_FLAG_DISABLED | V4L2_CTRL_FLAG_READ_ONLY)) || !IsImageControl(id)) continue;
    CameraControl c;
    c.id = id;
    c.name.assign(reinterpret_cast<const char*>(query.name), strnlen(reinterpret_cast<const char*>(query.name), sizeof query.name));
    c.minimum = query.minimum;
    c.maximum = query.maximum;
    // A step of 0 is stored as 1.
    c.step = query.step > 0 ? query.step : 1;
    c.defaultValue = query.default_value;
    if (query.type == V4L2_CTRL_TYPE_BOOLEAN) {
      c.kind = CameraControl::Boolean;
    } else if (query.type == V4L2_CTRL_TYPE_MENU || query.type == V4L2_CTRL_TYPE_INTEGER_MENU) {
      c.kind = CameraControl::Menu;
      // Menu indices run from minimum to maximum. An index the driver refuses is a hole in the
      // menu and is left out, so items may be sparse.
      for (int32_t i = query.minimum; i <= query.maximum; ++i) {
        v4l2_querymenu item{};
        item.id = id;
        item.index = uint32_t(i);
        if (Ioctl(fd, VIDIOC_QUERYMENU, &item) != 0) continue;
        // An integer menu's items are shown as their numeric value.
        std::string text = query.type == V4L2_CTRL_TYPE_MENU
                               ? std::string(reinterpret_cast<const char*>(item.name),
                                             strnlen(reinterpret_cast<const char*>(item.name), sizeof item.name))
                               : std::to_string(item.value);
        c.items.emplace_back(i, text);
      }
    } else if (query.type != V4L2_CTRL_TYPE_INTEGER) {
      continue;  // buttons, strings, compound controls: not image settings
    }
    v4l2_control value{};
    value.id = id;
    // A control whose current value cannot be read is left out of the list.
    if (Ioctl(fd, VIDIOC_G_CTRL, &value) != 0) continue;
    c.value = value.value;
    controls.push_back(std::move(c));
  }
  close(fd);
  return controls;
}

bool SetCameraControl(const CaptureDevice& device, uint32_t id, int32_t value) {
  if (device.kind == DeviceKind::Video && device.backend == "lavfi") {
    std::lock_guard lock(g_standInMutex);
    for (CameraControl& c : StandInControls()) {
      if (c.id != id) continue;
      // The lavfi table refuses values outside [minimum, maximum] and returns false for an id it
      // does not hold.
      if (value < c.minimum || value > c.maximum) return false;
      c.value = value;
      return true;
    }
    return false;
  }
  int fd = OpenCamera(device);
  if (fd < 0) return false;
  v4l2_control control{};
  control.id = id;
  control.value = value;
  // For a real camera the driver checks the value; any ioctl failure gives false.
  bool ok = Ioctl(fd, VIDIOC_S_CTRL, &control) == 0;
  close(fd);
  return ok;
}

void ApplyStandInControls(Frame& frame) {
  int32_t brightness = 0, contrast = 50;
  {
    std::lock_guard lock(g_standInMutex);
    for (const CameraControl& c : StandInControls()) {
      if (c.id == V4L2_CID_BRIGHTNESS) brightness = c.value;
      if (c.id == V4L2_CID_CONTRAST) contrast = c.value;
    }
  }
  // Brightness 0 and contrast 50 map each byte to itself, so the frame is left untouched.
  if (brightness == 0 && contrast == 50) return;
  uint8_t table[256];
  // Contrast scales the distance from 128, and each brightness step adds 2. With contrast 100 and
  // brightness 10, the value 100 becomes (100-128)*2+128+20 = 92, and 200 becomes 292, clamped to
  // 255.
  for (int v = 0; v < 256; ++v) table[v] = uint8_t(std::clamp((v - 128) * contrast / 50 + 128 + brightness * 2, 0, 255));
  for (int32_t y = 0; y < frame.height; ++y) {
    uint8_t* p = frame.Row(y);
    // Pixels are 4 bytes; bytes 1 to 3 are mapped and byte 0 is left as it is.
    for (int32_t x = 0; x < frame.width; ++x, p += 4) p[1] = table[p[1]], p[2] = table[p[2]], p[3] = table[p[3]];
  }
}

}  // namespace media
