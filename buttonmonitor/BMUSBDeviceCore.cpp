/*
 * Holds at most one supported camera, opens its video control interface and reads its button bytes
 * with control requests. runUSBConnectionCheck sets one watch per model once and scans what is
 * present; processUSBEvents then passes arrivals to deviceAdded and other events to
 * deviceNotification, which drops the held camera, tells its model and rescans.
 * _usbConnectionStatus is 1 once open, -1 when opening failed, 0 after a removal.
 */
#include "BMUSBDeviceCore.h"

#include <cstdio>

namespace {

// Printed once per process: the core is replaced at every poll while it
// cannot arm, and the reason does not change.
void ReportOnce(bool* done, const char* text) {
  if (*done) return;
  *done = true;
  std::fputs(text, stderr);
}

bool s_matchingReported = false;
bool s_accessReported = false;

}  // namespace

BMUSBDeviceCore::BMUSBDeviceCore(plat::usb::Bus* bus, BMDeviceInfoManager& models) : _bus(bus), _models(models) {}

BMUSBDeviceCore::~BMUSBDeviceCore() {
  if (_bus) {
    // Watches exist only when a bus was given, since runUSBConnectionCheck stores none without
    // one.
    for (int handle : _watches) _bus->Unwatch(handle);
  }
  if (_device) _device->Close();
}

int BMUSBDeviceCore::runUSBConnectionCheck() {
  // Watches are set up once per core; a re-arming after a removal only
  // looks at what is present.
  if (_watches.empty()) {
    for (const auto& model : _models.supportedDeviceArray()) {
      // Without a bus the handle is -1, so the check fails as a matching failure.
      int handle = _bus ? _bus->Watch(static_cast<uint16_t>(model->venderId()),
                                      static_cast<uint16_t>(model->productId()))
                        : -1;
      if (handle < 0) {
        ReportOnce(&s_matchingReported, "KestruneBM:IOServiceMatching failure.\n");
        return -1;
      }
      _watches.push_back(handle);
    }
  }
  scanPresent();
  return 0;
}

void BMUSBDeviceCore::scanPresent() {
  for (const auto& model : _models.supportedDeviceArray()) {
    deviceAdded(_bus->Present(static_cast<uint16_t>(model->venderId()), static_cast<uint16_t>(model->productId())));
  }
}

void BMUSBDeviceCore::deviceAdded(const std::vector<plat::usb::DevicePtr>& candidates) {
  // A held camera is never replaced by a later one.
  if (_deviceInfo) return;
  plat::usb::DevicePtr kept;
  for (const auto& device : candidates) {
    // The smallest location wins; on a tie the one seen first stays.
    if (!kept || device->GetLocation() < kept->GetLocation()) kept = device;
  }
  if (!kept) return;
  // A product id no model knows leaves nothing held, so a later arrival may still be taken.
  _deviceInfo = _models.deviceInfoWithProductId(kept->ProductId());
  if (!_deviceInfo) return;
  _device = kept;
  // The model is kept even when opening fails; status -1 then blocks every read until this camera
  // is removed.
  _usbConnectionStatus = getInterface(kept) == 0 ? 1 : -1;
}

int BMUSBDeviceCore::getInterface(const plat::usb::DevicePtr& device) {
  int rc = device->OpenForControl(plat::usb::kClassVideo, plat::usb::kSubclassVideoControl);
  if (rc == plat::usb::kErrorAccess) {
    std::string text = "Pressmon: no permission to open the camera on USB " +
                       plat::usb::LocationText(device->GetLocation()) +
                       "; install the udev rule 70-dunsellow-camera.rules and plug the camera in again.\n";
    ReportOnce(&s_accessReported, text.c_str());
  }
  // Any result but success maps to -50, the access error reported above included.
  return rc == plat::usb::kOk ? 0 : -50;
}

void BMUSBDeviceCore::processUSBEvents() {
  if (!_bus) return;
  for (const plat::usb::Event& event : _bus->TakeEvents()) {
    if (event.kind == plat::usb::Event::kArrived) {
      deviceAdded({event.device});
    } else {
      deviceNotification(event);
    }
  }
}

void BMUSBDeviceCore::deviceNotification(const plat::usb::Event& event) {
  // Only the held camera's removal matters.
  if (!_device || event.device != _device) return;
  _device->Close();
  _device.reset();
  _usbConnectionStatus = 0;
  // The model is told of the removal before the core lets it go.
  if (_deviceInfo) _deviceInfo->cameraRemoved();
  _deviceInfo.reset();
  // Rescanning lets another present camera of a supported model take over at once.
  scanPresent();
}

int BMUSBDeviceCore::interfaceControlRequest(const plat::usb::ControlRequest& request, uint8_t* data) {
  if (!_device || _usbConnectionStatus != 1) return -1;
  // Success needs the full requested length; a short read counts as a failure.
  return _device->ControlIn(request, data) == request.length ? 0 : -1;
}

int BMUSBDeviceCore::getBtnStatus(std::shared_ptr<BMNotification>* out) {
  if (!_device || _usbConnectionStatus != 1 || !_deviceInfo) return -1;
  std::vector<uint8_t> bytes;
  for (int address : _deviceInfo->addressArray()) {
    uint8_t byte = 0;
    // A device-to-host vendor request to the interface, reading one byte with the model's address
    // as the index.
    plat::usb::ControlRequest request{0xC1, 0x00, 0x0000, static_cast<uint16_t>(address), 1};
    // One failed read returns -1 before decoding, so the model keeps its previous status and
    // command.
    if (interfaceControlRequest(request, &byte) != 0) return -1;
    bytes.push_back(byte);
  }
  _deviceInfo->setCurrentStatus(bytes);
  if (out) *out = _deviceInfo->notificationForCurrentStatus();
  return _deviceInfo->buttonStatusForCurrentStatus();
}
