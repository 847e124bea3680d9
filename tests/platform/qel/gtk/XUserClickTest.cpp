// The X-test helper's click has landed when it returns, even while the
// window manager holds the pointer back for a while (openbox takes clicks
// on windows with a synchronous grab, to focus and raise them): a step that
// went on before would see the click arrive after the next step.
#include <signal.h>

#include <chrono>
#include <optional>
#include <thread>

#include "GtkTestSupport.h"
#include "XUser.h"
#include "qel/QelCore.h"

namespace gtktest {
namespace {

const char* kLayout = R"(<layout name="cata_root" w="320" h="120" bg="#242424">
  <element type="butn" name="butn_Go" x="10" y="10" w="90" h="40" text="Go"/>
</layout>)";

// The window manager stopped now and going on after `pause`, whatever the
// test does meanwhile.
class HeldWindowManager {
 public:
  HeldWindowManager(pid_t wm, std::chrono::milliseconds pause) : wm_(wm) {
    kill(wm_, SIGSTOP);
    later_ = std::thread([this, pause] {
      std::this_thread::sleep_for(pause);
      kill(wm_, SIGCONT);
    });
  }
  ~HeldWindowManager() { later_.join(); }

 private:
  pid_t wm_;
  std::thread later_;
};

class XUserClick : public GtkBackendTest {
 protected:
  void SetUp() override {
    GtkBackendTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(testenv::StartWindowManager());
    ASSERT_TRUE(w_.Open(kLayout, u"Held"));
    user_.emplace();
    ASSERT_TRUE(user_->Ready());
  }
  RecordingWindow w_;
  std::optional<testenv::XUser> user_;
};

TEST_F(XUserClick, HasLandedWhenItReturnsThoughTheWindowManagerHeldThePointer) {
  user_->Run([&] {
    ASSERT_TRUE(user_->WaitUntilReady(&w_, "butn_Go"));
    const pid_t wm = testenv::WindowManagerProcess();
    ASSERT_GT(wm, 0);
    {
      // Longer than a busy window manager was once given.
      HeldWindowManager held(wm, std::chrono::seconds(3));
      EXPECT_TRUE(user_->Click(&w_, "butn_Go"));
      user_->Settle();
      int clicks = -1;
      user_->OnMain([&] { clicks = w_.Count("butn_Go", QEL_EV_CLICK); });
      EXPECT_EQ(clicks, 1) << "the click had not landed when the step that made it returned";
    }
    // And the window manager serves the next click at once again.
    EXPECT_TRUE(user_->Click(&w_, "butn_Go"));
    EXPECT_TRUE(user_->WaitFor([&] { return w_.Count("butn_Go", QEL_EV_CLICK) == 2; }));
  });
}

}  // namespace
}  // namespace gtktest
