// The system's sleep while the capture page records, with the system's
// questions scripted.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "CaptureModuleFixture.h"
#include "MediaTools.h"
#include "os/Power.h"
#include "qel/QelHeadless.h"
#include "qel/QelWindow.h"

namespace fs = std::filesystem;
using plat::PowerAnswer;
using plat::PowerMessage;

TEST_F(CaptureModuleTest, IdleSleepIsRefusedWhileRecordingAndSleepFinishesTheMovieWhole) {
  auto fake = std::make_unique<plat::FakePowerSource>();
  plat::FakePowerSource* power = fake.get();
  plat::UsePowerSource(std::move(fake));
  SeedPreferences("{\"bWithAudio\": 1}");
  Start();
  LaunchCapture();
  ASSERT_TRUE(WaitForPicture());
  EXPECT_EQ(power->Ask(PowerMessage::kCanSystemSleep), PowerAnswer::kAllow);
  WaitFor([] { return false; }, 1);  // the microphone delivers first
  Command(u"-Capture/Record");
  Pump();
  ASSERT_EQ(Trace("capture recording ").size(), 1u);
  EXPECT_TRUE(power->Awake());
  EXPECT_EQ(power->Ask(PowerMessage::kCanSystemSleep), PowerAnswer::kCancel);
  WaitFor([] { return false; }, 2);

  // About to sleep: the recording is finished and kept, then sleep is allowed.
  EXPECT_EQ(power->Ask(PowerMessage::kSystemWillSleep), PowerAnswer::kAllow);
  const std::vector<std::string> movies = Trace("capture movie ");
  ASSERT_EQ(movies.size(), 1u);
  EXPECT_FALSE(power->Awake());
  EXPECT_EQ(power->Ask(PowerMessage::kCanSystemSleep), PowerAnswer::kAllow);
  const fs::path movie = movies[0].substr(std::string("capture movie ").size());
  mediatools::ProbeResult probe(movie);
  EXPECT_GT(std::atof(probe.Stream("video", "duration").c_str()), 1.0);
  EXPECT_EQ(mediatools::DecodeErrors(movie), "");
}

// About to sleep while the full screen is up and a movie is recorded: the
// full screen closes, then the movie is finished and kept.
TEST_F(CaptureModuleTest, SleepClosesTheFullScreenThenFinishesTheMovie) {
  auto fake = std::make_unique<plat::FakePowerSource>();
  plat::FakePowerSource* power = fake.get();
  plat::UsePowerSource(std::move(fake));
  SeedPreferences("{\"bWithAudio\": 0}");
  Start();
  LaunchCapture();
  ASSERT_TRUE(WaitForPicture());
  Command(u"-Capture/Record");
  ASSERT_EQ(Trace("capture recording ").size(), 1u);
  WaitFor([] { return false; }, 1);

  PowerAnswer answer = PowerAnswer::kCancel;
  bool closing = false;
  size_t movies = 0;
  qel::headless::AnswerNextModalBy([&](CQelWindow* full) {
    answer = power->Ask(PowerMessage::kSystemWillSleep);
    auto* modal = static_cast<CQelModalWnd*>(full);
    closing = modal->ModalEnding();
    movies = Trace("capture movie ").size();
    if (!closing) modal->EndModal(CQelModalWnd::kResultCancel);
  });
  ASSERT_TRUE(qel::headless::Click(&Frame(), "butn_fullScreen"));
  Pump();
  EXPECT_EQ(answer, PowerAnswer::kAllow);
  EXPECT_TRUE(closing) << "the full screen stayed up";
  EXPECT_EQ(movies, 1u) << "the movie was not finished before the machine slept";
  EXPECT_EQ(Trace("capture full screen closed").size(), 1u);
  EXPECT_EQ(Find("chck_video")->Check(), 0);
}
