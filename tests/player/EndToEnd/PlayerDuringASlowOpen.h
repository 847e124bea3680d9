#pragma once
// The real player process while a file takes long to open (a slow disk or
// network folder, stood in for by holding the open until the test lets it
// go, which it never does here).
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "MediaTools.h"
#include "StagedPlayer.h"
#include "TestEnvironment.h"

namespace playertest {

class PlayerDuringASlowOpen : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testenv::MakeTempDir("slowopen");
    movie_ = dir_ / "slow.mov";
    int status = 0;
    const std::string log = mediatools::Run("ffmpeg -v error -y -f lavfi -i testsrc2=size=160x120:rate=25:duration=1 "
                                            "-c:v mjpeg -q:v 5 -pix_fmt yuvj420p " + mediatools::Quote(movie_) + " 2>&1",
                                            &status);
    ASSERT_EQ(status, 0) << log;
    hold_ = dir_ / "hold";
    testenv::WriteFile(hold_, "");
    env_ = {{"DUNSELLOW_HOLD_OPEN", hold_.string()}};
    watch_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch_, 0);
    ASSERT_GE(::inotify_add_watch(watch_, movie_.c_str(), IN_OPEN), 0);
  }
  void TearDown() override {
    if (watch_ >= 0) ::close(watch_);
    std::filesystem::remove(hold_);
  }
  // The player has begun to open the movie (the kernel saw it opened).
  bool Opening() {
    return WaitFor([&] {
      alignas(inotify_event) char buffer[1024];
      return ::read(watch_, buffer, sizeof buffer) > 0;
    }, 60);
  }

  std::filesystem::path dir_, movie_, hold_;
  StagedPlayer::Environment env_;
  int watch_ = -1;
};

}  // namespace playertest
