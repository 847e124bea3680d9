#pragma once
// A step that may not come back by itself (the window waiting for an open
// that is held): after a generous while the guard lets go of what holds it,
// so that the test fails, saying so, instead of hanging.
//
//   HangGuard guard([&] { fs::remove(hold); });
//   ... the step ...
//   EXPECT_TRUE(guard.CameBack()) << "the step waited for the held open";
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace testenv {

class HangGuard {
 public:
  explicit HangGuard(std::function<void()> letGo)
      : thread_([this, letGo = std::move(letGo)] {
          std::unique_lock<std::mutex> lock(lock_);
          if (!over_.wait_for(lock, std::chrono::seconds(30), [this] { return cameBack_; })) {
            stuck_ = true;
            letGo();
          }
        }) {}
  ~HangGuard() { CameBack(); }
  // False when the guard had to let go for the step to come back.
  bool CameBack() {
    {
      std::lock_guard<std::mutex> lock(lock_);
      cameBack_ = true;
    }
    over_.notify_all();
    if (thread_.joinable()) thread_.join();
    return !stuck_;
  }

 private:
  std::mutex lock_;
  std::condition_variable over_;
  bool cameBack_ = false;
  bool stuck_ = false;
  std::thread thread_;
};

}  // namespace testenv
