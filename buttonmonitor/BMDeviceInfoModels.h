#pragma once
// The supported camera models. Buttons are active low: a clear bit means
// that the button is down.
#include "BMDeviceInfo.h"

inline constexpr int32_t kBMCameraVendor = 0x04B8;
inline constexpr int kBMButtonAddress = 0x84;

// Zoom buttons: zoom in bit 0x40, zoom out bit 0x02; zoom in wins.
class BMDeviceInfoKestrune : public BMDeviceInfo {
 public:
  static constexpr int32_t kProductId = 0x0F01;
  BMDeviceInfoKestrune() : BMDeviceInfo(kBMCameraVendor, kProductId, {kBMButtonAddress}) {}
  void setCurrentStatus(const std::vector<uint8_t>& bytes) override;
};

// A latching record switch, bit 0x01: down means recording. A record
// command (which toggles the main program's recording) goes out when the
// switch and the recording part: when it is found down while nothing
// records (at the first reading too) and when it comes up while recording;
// never while it stays.
class BMRecordSwitchDeviceInfo : public BMDeviceInfo {
 public:
  void setCurrentStatus(const std::vector<uint8_t>& bytes) override;
  // The main program ends its recording when its camera goes away. A switch
  // found down when the camera is back starts nothing until it has been up:
  // a switch left down, or moved while the camera was away, starts no
  // recording on its own.
  void cameraRemoved() override;
  bool isRecording() const { return _isRecording; }

 protected:
  explicit BMRecordSwitchDeviceInfo(int32_t product) : BMDeviceInfo(kBMCameraVendor, product, {kBMButtonAddress}) {}

 private:
  bool _isRecording = false;  // as the commands sent left the main program
  bool _armed = true;         // a switch found down may start a recording
  bool _read = false;         // a byte was decoded since the start or the last removal
};

class BMDeviceInfoLumbrel : public BMRecordSwitchDeviceInfo {
 public:
  static constexpr int32_t kProductId = 0x0C02;
  BMDeviceInfoLumbrel() : BMRecordSwitchDeviceInfo(kProductId) {}
};

class BMDeviceInfoQuorvin : public BMRecordSwitchDeviceInfo {
 public:
  static constexpr int32_t kProductId = 0x0C05;
  BMDeviceInfoQuorvin() : BMRecordSwitchDeviceInfo(kProductId) {}
};
