// The system's sleep: what the clients answer, holding the machine awake,
// and a system without logind.
#include "os/Power.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "ScopedEnv.h"

using plat::PowerAnswer;
using plat::PowerMessage;

namespace {

// Each test starts and ends without a source: the next client makes the
// system's own, as a fresh process does.
class Power : public ::testing::Test {
 protected:
  void SetUp() override { plat::UsePowerSource(nullptr); }
  void TearDown() override { plat::UsePowerSource(nullptr); }
};

}  // namespace

TEST_F(Power, ACancelFromAnyClientIsTheAnswerAndHoldingAwakeRefusesIdleSleep) {
  auto fake = std::make_unique<plat::FakePowerSource>();
  plat::FakePowerSource* power = fake.get();
  plat::UsePowerSource(std::move(fake));
  EXPECT_EQ(power->Ask(PowerMessage::kSystemWillSleep), PowerAnswer::kNone);  // nobody asked
  PowerAnswer first = PowerAnswer::kAllow, second = PowerAnswer::kNone;
  int told = 0;
  plat::PowerClient a([&](PowerMessage) { ++told; return first; });
  {
    plat::PowerClient b([&](PowerMessage) { ++told; return second; });
    EXPECT_EQ(power->Ask(PowerMessage::kCanSystemSleep), PowerAnswer::kAllow);
    second = PowerAnswer::kCancel;
    EXPECT_EQ(power->Ask(PowerMessage::kCanSystemSleep), PowerAnswer::kCancel);
    EXPECT_EQ(told, 4);
    b.HoldAwake(true, "Playing");
    a.HoldAwake(true, "Recording");
    EXPECT_EQ(power->AwakeHolders(), 2);
    a.HoldAwake(false, {});
    EXPECT_TRUE(power->Awake());
  }  // a client that goes lets go
  EXPECT_FALSE(power->Awake());
  EXPECT_EQ(power->Ask(PowerMessage::kCanSystemSleep), PowerAnswer::kAllow);
  a.HoldAwake(true, "Playing");
  EXPECT_EQ(power->Ask(PowerMessage::kCanSystemSleep), PowerAnswer::kCancel);
  EXPECT_EQ(power->Answers().size(), 5u);
}

TEST_F(Power, WithoutLogindTheLayerSaysSoOnceAndDoesNothing) {
  const testenv::ScopedEnv bus("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/system_bus_socket");
  testing::internal::CaptureStderr();
  {
    plat::PowerClient a([](PowerMessage) { return PowerAnswer::kAllow; });
    plat::PowerClient b([](PowerMessage) { return PowerAnswer::kAllow; });
    a.HoldAwake(true, "Playing");
    b.HoldAwake(true, "Recording");
    EXPECT_EQ(plat::CurrentPowerSource().AwakeHolders(), 2);
  }
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("no systemd-logind"), std::string::npos) << said;
  EXPECT_EQ(said.find("no systemd-logind"), said.rfind("no systemd-logind")) << said;
}

TEST_F(Power, AClientKeepsItsSourceAndOutlivesItSafely) {
  auto first = std::make_unique<plat::FakePowerSource>();
  plat::FakePowerSource* old = first.get();
  plat::UsePowerSource(std::move(first));
  auto client = std::make_unique<plat::PowerClient>([](PowerMessage) { return PowerAnswer::kCancel; });
  client->HoldAwake(true, "Playing");
  auto second = std::make_unique<plat::FakePowerSource>();
  plat::FakePowerSource* now = second.get();
  plat::UsePowerSource(std::move(second));  // the first source is gone
  EXPECT_EQ(now->Ask(PowerMessage::kCanSystemSleep), PowerAnswer::kNone);  // not its client
  EXPECT_FALSE(now->Awake());
  client->HoldAwake(false, {});
  client.reset();  // let go of a source that is gone: no use of freed memory
  (void)old;
  plat::UsePowerSource(nullptr);
}
