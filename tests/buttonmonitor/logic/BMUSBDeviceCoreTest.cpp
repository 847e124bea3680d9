// The USB core on a scripted bus: which camera it takes, the request it
// sends, failures, and unplugging and plugging back.
#include <gtest/gtest.h>

#include "BMDeviceInfoModels.h"
#include "BMUSBDeviceCore.h"
#include "usb/FakeUsbBus.h"

using plat::usb::FakeUsbBus;
using plat::usb::FakeUsbDevice;

namespace {

// Gives every camera the same vendor ID, so the cases differ only in name, product ID and port
// location, which are what the core chooses by.
FakeUsbDevice::Spec Camera(const char* name, uint16_t product, plat::usb::Location location) {
  return {.name = name, .vendor = 0x04B8, .product = product, .location = std::move(location)};
}

class CoreTest : public ::testing::Test {
 protected:
  // Adds the device to the bus and plugs it in, then returns the shared handle so the test can
  // queue replies, unplug it and read the requests it received.
  std::shared_ptr<FakeUsbDevice> Plugged(FakeUsbDevice::Spec spec) {
    auto d = bus.Add(std::move(spec));
    bus.Plug(d);
    return d;
  }
  FakeUsbBus bus;
  // This model list outlives each core in a test, so a second core built on it starts from the
  // state the first one left.
  BMDeviceInfoManager models;
};

// One camera with one queued reply: arming returns 0 and opens the camera, and a single poll sends
// exactly one request and decodes the reply 0xBF into status 1 with the zoom-in command.
TEST_F(CoreTest, SendsTheVendorRequestAndDecodes) {
  auto cam = Plugged(Camera("zoom", 0x0F01, {1, 2}));
  cam->QueueBytes({0xBF});
  BMUSBDeviceCore core(&bus, models);
  ASSERT_EQ(core.runUSBConnectionCheck(), 0);
  EXPECT_EQ(core.getUSBConnectionStatus(), 1);
  EXPECT_TRUE(cam->isOpen());
  std::shared_ptr<BMNotification> n;
  EXPECT_EQ(core.getBtnStatus(&n), 1);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->commandLine(), u"-Capture/Zoomin");
  ASSERT_EQ(cam->requests().size(), 1u);
  // The request is compared byte for byte, so any change to its layout fails here.
  EXPECT_EQ(cam->requests()[0], (std::vector<uint8_t>{0xC1, 0x00, 0x00, 0x00, 0x84, 0x00, 0x01, 0x00}));
}

TEST_F(CoreTest, TakesTheFirstModelInListOrderThenTheSmallestLocation) {
  struct Case {
    const char* why;
    std::vector<FakeUsbDevice::Spec> cameras;
    const char* taken;
  };
  // Each case plugs its cameras, in listing order, into a fresh bus. The model's rank decides
  // first, then the location port by port, with 1-3 before 1-3-1, and on a tie the camera seen
  // first.
  const std::vector<Case> cases = {
      {"record model before zoom model",
       {Camera("zoom", 0x0F01, {1, 1}), Camera("lumbrel", 0x0C02, {1, 5})}, "lumbrel"},
      {"Quorvin before Lumbrel", {Camera("lumbrel", 0x0C02, {1, 1}), Camera("quorvin", 0x0C05, {2, 1})}, "quorvin"},
      {"smallest location", {Camera("far", 0x0F01, {2, 1}), Camera("near", 0x0F01, {1, 4, 2})}, "near"},
      {"shorter port path first", {Camera("deep", 0x0F01, {1, 3, 1}), Camera("top", 0x0F01, {1, 3})}, "top"},
      {"equal locations keep the first seen", {Camera("first", 0x0F01, {1, 2}), Camera("second", 0x0F01, {1, 2})},
       "first"},
  };
  for (const Case& c : cases) {
    FakeUsbBus caseBus;
    BMDeviceInfoManager caseModels;
    for (const auto& spec : c.cameras) caseBus.Plug(caseBus.Add(spec));
    BMUSBDeviceCore core(&caseBus, caseModels);
    ASSERT_EQ(core.runUSBConnectionCheck(), 0) << c.why;
    EXPECT_EQ(core.getUSBConnectionStatus(), 1) << c.why;
    // A poll without an out pointer still sends the request, so only the taken camera has a
    // recorded one, and the loop below reads the choice from that.
    core.getBtnStatus(nullptr);
    for (const auto& spec : c.cameras) {
      bool asked = !caseBus.Find(spec.name)->requests().empty();
      EXPECT_EQ(asked, spec.name == c.taken) << c.why << ": " << spec.name;
    }
  }
}

TEST_F(CoreTest, AHeldCameraStaysUntilUnpluggedThenOneStillPresentIsTaken) {
  BMUSBDeviceCore core(&bus, models);
  ASSERT_EQ(core.runUSBConnectionCheck(), 0);
  // With no camera at all, arming still succeeds, but the status is 0 and a poll answers -1.
  EXPECT_EQ(core.getUSBConnectionStatus(), 0);
  EXPECT_EQ(core.getBtnStatus(nullptr), -1);

  auto first = Plugged(Camera("first", 0x0F01, {3, 1}));
  core.processUSBEvents();
  EXPECT_EQ(core.getUSBConnectionStatus(), 1);
  // The held camera is kept: the second one gets no request even though its model would rank
  // higher at arming.
  auto second = Plugged(Camera("second", 0x0C02, {1, 1}));  // would win at arming, but one is held
  core.processUSBEvents();
  core.getBtnStatus(nullptr);
  EXPECT_EQ(first->requests().size(), 1u);
  EXPECT_TRUE(second->requests().empty());

  // Unplugging the held camera moves the core to the remaining one, product 0x0C02, within the
  // same event pass.
  bus.Unplug(first);
  core.processUSBEvents();
  EXPECT_EQ(core.getUSBConnectionStatus(), 1);
  EXPECT_EQ(core.deviceInfo()->productId(), 0x0C02);
  core.getBtnStatus(nullptr);
  EXPECT_EQ(second->requests().size(), 1u);

  bus.Unplug(second);
  core.processUSBEvents();
  EXPECT_EQ(core.getUSBConnectionStatus(), 0);
  // Once nothing is left, deviceInfo is null. Plugging the same device object back re-arms the
  // core through processUSBEvents alone.
  EXPECT_EQ(core.deviceInfo(), nullptr);
  // Plugged back: re-armed.
  bus.Plug(first);
  core.processUSBEvents();
  EXPECT_EQ(core.getUSBConnectionStatus(), 1);
}

TEST_F(CoreTest, CamerasThatCannotBeAskedAnswerMinusOne) {
  struct Case {
    const char* why;
    FakeUsbDevice::Spec spec;
  };
  auto novc = Camera("novc", 0x0F01, {1, 1});
  novc.videoControl = false;
  auto noaccess = Camera("noaccess", 0x0F01, {1, 1});
  noaccess.accessDenied = true;
  // Both failures still arm with 0, but they report connection status -1, which differs from the 0
  // reported for no camera.
  for (const Case& c : {Case{"no video-control interface", novc}, Case{"access refused", noaccess}}) {
    FakeUsbBus caseBus;
    BMDeviceInfoManager caseModels;
    caseBus.Plug(caseBus.Add(c.spec));
    BMUSBDeviceCore core(&caseBus, caseModels);
    ASSERT_EQ(core.runUSBConnectionCheck(), 0) << c.why;
    EXPECT_EQ(core.getUSBConnectionStatus(), -1) << c.why;
    EXPECT_EQ(core.getBtnStatus(nullptr), -1) << c.why;
  }
}

// The first reply decodes to status 2. The queued error makes the next poll answer -1 and leave
// its out pointer as the caller set it, while the model keeps its last good status and
// notification.
TEST_F(CoreTest, AFailedRequestLeavesTheModelsLastDecode) {
  auto cam = Plugged(Camera("zoom", 0x0F01, {1, 1}));
  cam->QueueBytes({0xFD});
  cam->QueueError();
  BMUSBDeviceCore core(&bus, models);
  core.runUSBConnectionCheck();
  std::shared_ptr<BMNotification> n;
  EXPECT_EQ(core.getBtnStatus(&n), 2);
  auto kept = n;
  std::shared_ptr<BMNotification> untouched = BMNotification::initWithBtnStatus(1);
  n = untouched;
  EXPECT_EQ(core.getBtnStatus(&n), -1);
  EXPECT_EQ(n, untouched);  // out left as the caller set it
  EXPECT_EQ(core.deviceInfo()->buttonStatusForCurrentStatus(), 2);
  EXPECT_EQ(core.deviceInfo()->notificationForCurrentStatus(), kept);
}

// On the bus, as the monitor meets the switch: down at the first reading it
// starts a recording; unplugged (the main program's recording ends with its
// camera) and plugged in again with the switch still down, nothing is sent
// until the switch has come up and gone down again.
TEST_F(CoreTest, RecordSwitchAndRecordingAgreeAcrossAReplug) {
  auto cam = Plugged(Camera("record", 0x0C05, {1, 1}));
  cam->QueueBytes({0xFE, 0xFE});
  std::shared_ptr<BMNotification> n;
  // n is reset before each call, so an empty command line means that no notification was given.
  auto poll = [&](BMUSBDeviceCore& core) {
    n.reset();
    const int status = core.getBtnStatus(&n);
    return std::make_pair(status, n ? n->commandLine() : std::u16string());
  };
  using Poll = std::pair<int, std::u16string>;
  {
    BMUSBDeviceCore core(&bus, models);
    core.runUSBConnectionCheck();
    EXPECT_EQ(poll(core), Poll(3, u"-Capture/Record"));
    // A second reading with the switch still down gives status 3 but sends nothing.
    EXPECT_EQ(poll(core), Poll(3, u""));
    bus.Unplug(cam);
    core.processUSBEvents();
    EXPECT_EQ(core.getBtnStatus(&n), -1);
    cam->QueueBytes({0xFE, 0xFF});
    bus.Plug(cam);
    core.processUSBEvents();
    // After the replug, the switch still down sends nothing, and the reading with it up gives
    // status 0, still without a command.
    EXPECT_EQ(poll(core), Poll(3, u""));
    EXPECT_EQ(poll(core), Poll(0, u""));
  }
  // A new core finds the same model object: the state carries over.
  BMUSBDeviceCore next(&bus, models);
  next.runUSBConnectionCheck();
  cam->QueueBytes({0xFE, 0xFF});
  EXPECT_EQ(poll(next), Poll(3, u"-Capture/Record"));
  // On the shared model, the up reading that follows a fresh down now carries the record command
  // as well.
  EXPECT_EQ(poll(next), Poll(0, u"-Capture/Record"));
}

TEST_F(CoreTest, WatchesEndWithTheCoreAndFailedWatchingAnswersMinusOne) {
  {
    BMUSBDeviceCore core(&bus, models);
    core.runUSBConnectionCheck();
    // Arming sets up three watches on the bus. A later re-arming adds none, and destroying the
    // core removes all of them.
    EXPECT_EQ(bus.watchCount(), 3u);
    // A re-arming after a removal sets up no second set.
    auto cam = Plugged(Camera("zoom", 0x0F01, {1, 1}));
    core.processUSBEvents();
    bus.Unplug(cam);
    core.processUSBEvents();
    EXPECT_EQ(bus.watchCount(), 3u);
  }
  EXPECT_EQ(bus.watchCount(), 0u);
  // If the bus refuses watches, or there is no bus at all, arming returns -1. A core without a bus
  // also answers polls with -1.
  bus.FailWatches(true);
  BMUSBDeviceCore failing(&bus, models);
  EXPECT_EQ(failing.runUSBConnectionCheck(), -1);
  BMUSBDeviceCore noBus(nullptr, models);
  EXPECT_EQ(noBus.runUSBConnectionCheck(), -1);
  EXPECT_EQ(noBus.getBtnStatus(nullptr), -1);
}

}  // namespace
