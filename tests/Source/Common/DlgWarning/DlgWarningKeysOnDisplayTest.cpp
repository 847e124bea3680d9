// A question on the display, worked by the keyboard through the X server:
// with the focus ring on any of its buttons, Return and the keypad's Enter
// press that button, never the default one.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <map>
#include <optional>
#include <string>

#include "DialogBundle.h"
#include "DlgWarning.h"
#include "PrivateDisplay.h"
#include "QelGtk.h"
#include "TestEnvironment.h"
#include "XUser.h"
#include "qel/QelBackend.h"
#include "qel/QelWindow.h"

namespace {

CQelModalWnd* OpenQuestion() {
  for (CQelWindow* w : QelWindows()) {
    auto* modal = dynamic_cast<CQelModalWnd*>(w);
    if (modal && modal->InModal() && !modal->ModalEnding()) return modal;
  }
  return nullptr;
}

struct Asked {
  int32_t answer = -1;
  std::string focused;  // the button the ring was on
};

gboolean Ask(gpointer data) {
  auto* asked = static_cast<Asked*>(data);
  asked->answer = vMessageBox3(nullptr, u"Save the changes to \u201Cc.jpg\u201D?", u"", kWarnYesNoCancel,
                               WarningButtons{u"Save", u"Don\u2019t Save", false});
  return G_SOURCE_REMOVE;
}

TEST(DlgWarningKeysOnDisplay, ReturnAndKeypadEnterPressTheFocusedButton) {
  SKIP_WITHOUT_X(testenv::StartPrivateDisplay(), "no X server");
  ASSERT_TRUE(testenv::StartWindowManager());
  ASSERT_STREQ(qel::CurrentBackend().Name(), "gtk");
  dialogtest::MakeMainBundle();
  testenv::XUser user;
  ASSERT_TRUE(user.Ready());
  // Each of the three buttons by Tab, pressed by each key.
  std::map<std::string, int32_t> byButton;
  for (int tabs = 1; tabs <= 3; ++tabs) {
    for (const char* key : {"Return", "KP_Enter"}) {
      SCOPED_TRACE(std::string(key) + " after " + std::to_string(tabs) + " tabs");
      Asked asked;
      g_idle_add(&Ask, &asked);
      user.Run([&] {
        CQelModalWnd* question = nullptr;
        ASSERT_TRUE(user.WaitFor([&] { return (question = OpenQuestion()) != nullptr; }, 60));
        ASSERT_TRUE(user.WaitUntilReady(question, "butn_Yes"));
        for (int i = 0; i < tabs; ++i) ASSERT_TRUE(user.Key("Tab"));
        user.Settle();
        user.OnMain([&] {
          bool ring = false;
          qel::Element* e = qel::gtk::KeyboardFocus(question, &ring);
          asked.focused = e && ring ? e->Name() : "";
        });
        ASSERT_FALSE(asked.focused.empty()) << "no ring shows";
        ASSERT_TRUE(user.Key(key));
        ASSERT_TRUE(user.WaitFor([&] { return OpenQuestion() == nullptr; }, 20));
      });
      ASSERT_TRUE(user.WaitFor([&] { return asked.answer >= 0; }, 20));
      const int32_t expected = asked.focused == "butn_Yes" ? 0 : asked.focused == "butn_No" ? 1 : 2;
      EXPECT_EQ(asked.answer, expected) << "the ring was on " << asked.focused;
      byButton[asked.focused] = asked.answer;
    }
  }
  EXPECT_EQ(byButton.size(), 3u) << "Tab did not reach every button";
}

}  // namespace
