#pragma once
// Holds the recovery of recordings a killed program left at its start, on
// the recovery's own thread, until the test lets it go: the recovery of
// one media folder, or of every folder when none is named; from its first
// look at the folder, or from a later one (`from`). The looks are counted. The thread
// waits on a state, with a guard of 90 s (below a test's time-out) so that
// a broken test fails instead of hanging.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "MediaFolderRecovery.h"

namespace orvtest {

class RecoveryHold {
 public:
  explicit RecoveryHold(std::u16string only = {}, int from = 1) : state_(std::make_shared<State>()) {
    state_->only = std::move(only);
    CCaptureFolderRecovery::SetStartHook([state = state_, from](const std::u16string& folder) {
      if (!state->only.empty() && folder != state->only) return;
      std::unique_lock<std::mutex> lock(state->lock);
      if (++state->looks < from) return;
      state->holding = true;
      state->changed.wait_for(lock, std::chrono::seconds(90), [&] { return state->released; });
      state->holding = false;
    });
  }
  ~RecoveryHold() {
    Release();
    CCaptureFolderRecovery::SetStartHook(nullptr);
  }
  RecoveryHold(const RecoveryHold&) = delete;
  RecoveryHold& operator=(const RecoveryHold&) = delete;

  // A recovery waits here now.
  bool Holding() {
    std::lock_guard<std::mutex> lock(state_->lock);
    return state_->holding;
  }
  // The recoveries that came to the folder so far.
  int Looks() {
    std::lock_guard<std::mutex> lock(state_->lock);
    return state_->looks;
  }
  void Release() {
    std::lock_guard<std::mutex> lock(state_->lock);
    state_->released = true;
    state_->changed.notify_all();
  }

 private:
  struct State {
    std::mutex lock;
    std::condition_variable changed;
    std::u16string only;
    bool holding = false;
    bool released = false;
    int looks = 0;
  };
  std::shared_ptr<State> state_;
};

}  // namespace orvtest
