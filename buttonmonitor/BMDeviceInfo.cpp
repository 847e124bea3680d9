/*
 * Decodes each model's single button byte into a status and the command due: beginDecode checks
 * the input and clears the previous result, then the model reads its active-low bits.
 */
#include "BMDeviceInfo.h"

#include "BMDeviceInfoModels.h"

bool BMDeviceInfo::beginDecode(const std::vector<uint8_t>& bytes, uint8_t* byte) {
  if (bytes.size() != 1) return false;
  _notification.reset();
  _btnStatus = 0;
  *byte = bytes[0];
  return true;
}

void BMDeviceInfoKestrune::setCurrentStatus(const std::vector<uint8_t>& bytes) {
  uint8_t byte = 0;
  if (!beginDecode(bytes, &byte)) return;
  if (!(byte & 0x40)) {
    _btnStatus = 1;
  } else if (!(byte & 0x02)) {
    _btnStatus = 2;
  }
  _notification = BMNotification::initWithBtnStatus(_btnStatus);
}

void BMRecordSwitchDeviceInfo::setCurrentStatus(const std::vector<uint8_t>& bytes) {
  uint8_t byte = 0;
  if (!beginDecode(bytes, &byte)) return;
  const bool down = !(byte & 0x01);
  _btnStatus = down ? 3 : 0;
  // Down sends a command only while not recording and armed; up sends one only while recording.
  // E.g. a first byte 0x00 finds nothing recording and the switch armed, so a command goes and
  // recording becomes true; a later 0x01 sends another and clears it.
  if (down ? !_isRecording && _armed : _isRecording) {
    _notification = BMNotification::initWithBtnStatus(3);
    _isRecording = down;
  }
  if (!down) _armed = true;
  _read = true;
}

void BMRecordSwitchDeviceInfo::cameraRemoved() {
  // A camera that was never read (it could not be asked) changed nothing.
  if (!_read) return;
  _isRecording = false;
  _armed = false;
  _read = false;
}
