// A button held down through the X server: the element hears the press
// before any click, global value 1 names it while the pointer stays on it,
// and the release clicks it as before.
#include <optional>

#include "GtkTestSupport.h"
#include "XUser.h"
#include "qel/QelCore.h"
#include "qel/QelElement.h"

namespace gtktest {
namespace {

const char* kLayout = R"(<layout name="cata_root" w="320" h="120" bg="#242424">
  <element type="butn" name="butn_Hold" x="10" y="10" w="90" h="40" text="Hold"/>
  <element type="butn" name="butn_Other" x="120" y="10" w="90" h="40" text="Other"/>
  <element type="butn" name="butn_Off" x="220" y="10" w="90" h="40" text="Off" enabled="0"/>
</layout>)";

class GtkHoldTest : public GtkBackendTest {
 protected:
  void SetUp() override {
    GtkBackendTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(w_.Open(kLayout, u"Hold"));
    user_.emplace();
    ASSERT_TRUE(user_->Ready());
  }
  POINT At(const char* name) {
    std::optional<POINT> p;
    EXPECT_TRUE(user_->WaitFor([&] { return (p = user_->Where(&w_, name)).has_value(); })) << name;
    return p.value_or(POINT{0, 0});
  }
  intptr_t Handle(const char* name) { return reinterpret_cast<intptr_t>(w_.GetElementByName(name)); }
  int Count(const char* name, int32_t code) { return w_.Count(name, code); }

  RecordingWindow w_;
  std::optional<testenv::XUser> user_;
};

TEST_F(GtkHoldTest, APressIsHeardAndTheHeldElementFollowsThePointer) {
  const POINT hold = At("butn_Hold"), other = At("butn_Other");
  ASSERT_TRUE(user_->PressAt(hold));
  ASSERT_TRUE(user_->WaitFor([&] { return Count("butn_Hold", QEL_EV_PRESS) == 1; }));
  EXPECT_EQ(Qel0GetGValue(1), Handle("butn_Hold"));
  EXPECT_EQ(Count("butn_Hold", QEL_EV_CLICK), 0);  // no click before the release

  // Off the button with the button still down, and back.
  ASSERT_TRUE(user_->MoveTo(other));
  EXPECT_TRUE(user_->WaitFor([] { return Qel0GetGValue(1) == 0; }));
  ASSERT_TRUE(user_->MoveTo(hold));
  EXPECT_TRUE(user_->WaitFor([&] { return Qel0GetGValue(1) == Handle("butn_Hold"); }));

  ASSERT_TRUE(user_->ReleaseAt(hold));
  EXPECT_TRUE(user_->WaitFor([&] { return Count("butn_Hold", QEL_EV_CLICK) == 1; }));
  EXPECT_EQ(Qel0GetGValue(1), 0);
  EXPECT_EQ(Count("butn_Hold", QEL_EV_PRESS), 1);
  EXPECT_EQ(Count("butn_Other", QEL_EV_PRESS), 0);
}

TEST_F(GtkHoldTest, ReleasedElsewhereOrDisabledNothingStaysHeld) {
  struct Case {
    const char* pressed;
    const char* released;
    int presses, clicks;
  } cases[] = {
      {"butn_Hold", "butn_Other", 1, 0},  // the user changed their mind
      {"butn_Off", "butn_Off", 0, 0},     // a disabled button hears nothing
      {"butn_Other", "butn_Other", 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pressed) + " to " + c.released);
    const int presses = Count(c.pressed, QEL_EV_PRESS), clicks = Count(c.pressed, QEL_EV_CLICK);
    ASSERT_TRUE(user_->PressAt(At(c.pressed)));
    user_->Settle();
    ASSERT_TRUE(user_->MoveTo(At(c.released)));
    ASSERT_TRUE(user_->ReleaseAt(At(c.released)));
    // The press and the release reach the window in their own time.
    EXPECT_TRUE(user_->WaitFor([&] {
      return Count(c.pressed, QEL_EV_PRESS) == presses + c.presses &&
             Count(c.pressed, QEL_EV_CLICK) == clicks + c.clicks && Qel0GetGValue(1) == 0;
    }));
    user_->Settle();
    EXPECT_EQ(Count(c.pressed, QEL_EV_PRESS), presses + c.presses);
    EXPECT_EQ(Count(c.pressed, QEL_EV_CLICK), clicks + c.clicks);
    EXPECT_EQ(Qel0GetGValue(1), 0);
  }
}

}  // namespace
}  // namespace gtktest
