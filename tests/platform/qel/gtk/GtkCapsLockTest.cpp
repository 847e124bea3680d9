// Keys typed through the X server reach a window as the same codes whatever
// Caps Lock says: a letter key gives its small letter, the capital only with
// Shift; Alt still makes a system key. Text typed into an edit field takes
// capitals from the lock as before, and a menu's key works with it on.
// Under a layout of another script first (a Russian user's "ru,us"), the
// letter keys give their Latin letters, as GTK's own accelerators read them.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "GtkKeyMap.h"
#include "GtkTestSupport.h"
#include "QelGtk.h"
#include "XUser.h"
#include "qel/QelElement.h"
#include "qel/QelMenuBar.h"
#include "qel/QelMessage.h"

namespace gtktest {
namespace {

const char* kLayout = R"(<layout name="cata_root" w="360" h="120" bg="#242424">
  <element type="mbar" name="mbar_main" x="120" y="10" w="200" h="24" fg="#ffffff"/>
  <element type="butn" name="butn_Go" x="10" y="10" w="90" h="32" fg="#ffffff" text="Go"/>
  <element type="cedt" name="cedt_Name" x="10" y="60" w="200" h="28" fg="#ffffff"/>
</layout>)";

constexpr uint32_t kCommandOpen = QelFourCC("open");

class GtkCapsLock : public GtkBackendTest {
 protected:
  void SetUp() override {
    GtkBackendTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(w_.Open(kLayout, u"Caps Lock"));
    w_.RegisterMessage(QEL_WM_KEYDOWN, [this](QELWPARAM wp, QELLPARAM, bool& handled) {
      heard_.push_back({QEL_WM_KEYDOWN, uint32_t(wp)});
      handled = true;
      return intptr_t(0);
    });
    w_.RegisterMessage(QEL_WM_SYSKEYDOWN, [this](QELWPARAM wp, QELLPARAM, bool& handled) {
      heard_.push_back({QEL_WM_SYSKEYDOWN, uint32_t(wp)});
      handled = true;
      return intptr_t(0);
    });
    user_.emplace();
    ASSERT_TRUE(user_->Ready());
    ASSERT_TRUE(user_->Focus(&w_));
    gtk_widget_grab_focus(qel::gtk::NativeContent(&w_));
  }


 public:
  struct Heard {
    uint32_t message;
    uint32_t code;
    bool operator==(const Heard& o) const { return message == o.message && code == o.code; }
  };
  // What the window heard of one key (the key goes down and up).
  std::optional<Heard> Press(const std::string& key) {
    heard_.clear();
    if (!user_->Key(key)) return std::nullopt;
    user_->WaitFor([this] { return !heard_.empty(); }, 5);
    if (heard_.empty()) return std::nullopt;
    return heard_.front();
  }

 protected:
  RecordingWindow w_;
  std::vector<Heard> heard_;
  std::optional<testenv::XUser> user_;
};

struct KeyCase {
  const char* key;
  GtkCapsLock::Heard heard;
};
const KeyCase kKeyCases[] = {
    {"p", {QEL_WM_KEYDOWN, 'p'}},       {"f", {QEL_WM_KEYDOWN, 'f'}},
    {"shift+p", {QEL_WM_KEYDOWN, 'P'}}, {"alt+v", {QEL_WM_SYSKEYDOWN, 'v'}},
    {"ctrl+q", {QEL_WM_KEYDOWN, 'q'}},  {"1", {QEL_WM_KEYDOWN, '1'}},
    {"space", {QEL_WM_KEYDOWN, ' '}},   {"Escape", {QEL_WM_KEYDOWN, QEL_KEY_ESCAPE}},
};

TEST_F(GtkCapsLock, LetterKeysGiveTheSameCodesWhateverTheLock) {
  const auto& cases = kKeyCases;
  for (bool lock : {false, true}) {
    std::optional<testenv::CapsLockOn> caps;
    if (lock) {
      caps.emplace(*user_);
      ASSERT_TRUE(*caps) << "Caps Lock could not be turned on";
    }
    for (const KeyCase& c : cases) {
      SCOPED_TRACE(std::string(c.key) + (lock ? " with Caps Lock" : ""));
      std::optional<Heard> heard = Press(c.key);
      ASSERT_TRUE(heard) << "the window heard nothing";
      EXPECT_EQ(heard->message, c.heard.message);
      EXPECT_EQ(heard->code, c.heard.code) << "as '" << char(heard->code) << "'";
    }
  }
}

TEST_F(GtkCapsLock, LetterKeysGiveTheirLatinLettersWithACyrillicLayoutFirst) {
  testenv::LayoutsSet russian(*user_, "ru,us");
  if (!russian) GTEST_SKIP() << "the X server did not take the layouts ru,us (setxkbmap, xkb-data)";
  // The keys give Cyrillic letters now.
  ASSERT_TRUE(user_->Focus(&w_));
  for (const KeyCase& c : kKeyCases) {
    SCOPED_TRACE(c.key);
    std::optional<Heard> heard = Press(c.key);
    ASSERT_TRUE(heard) << "the window heard nothing";
    EXPECT_EQ(heard->message, c.heard.message);
    EXPECT_EQ(heard->code, c.heard.code) << "as '" << char(heard->code) << "'";
  }
}

// The same from events as GTK hands them over: from a key of the keyboard
// (read again without the lock), and from no key (a synthetic event: only
// the letter's case changes).
TEST_F(GtkCapsLock, AKeyEventsCodeLeavesTheLockOut) {
  GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_display_get_default());
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  ASSERT_TRUE(gdk_keymap_get_entries_for_keyval(keymap, GDK_KEY_p, &keys, &count) && count > 0);
  const guint16 pKey = guint16(keys[0].keycode);
  g_free(keys);
  struct Case {
    guint keyval;
    guint state;
    guint16 key;
    uint32_t code;
  } cases[] = {
      {GDK_KEY_P, GDK_LOCK_MASK, pKey, 'p'},
      {GDK_KEY_p, GDK_LOCK_MASK | GDK_SHIFT_MASK, pKey, 'P'},
      {GDK_KEY_P, GDK_LOCK_MASK | GDK_CONTROL_MASK, pKey, 'p'},
      {GDK_KEY_P, GDK_SHIFT_MASK, pKey, 'P'},
      {GDK_KEY_p, 0, pKey, 'p'},
      {GDK_KEY_P, GDK_LOCK_MASK, 0, 'p'},
      {GDK_KEY_p, GDK_LOCK_MASK | GDK_SHIFT_MASK, 0, 'P'},
      {GDK_KEY_exclam, GDK_LOCK_MASK | GDK_SHIFT_MASK, 0, '!'},
      {GDK_KEY_Escape, GDK_LOCK_MASK, 0, QEL_KEY_ESCAPE},
      // A Cyrillic letter from the key: the key's Latin letter, Shift and the lock as ever.
      {GDK_KEY_Cyrillic_ze, 0, pKey, 'p'},
      {GDK_KEY_Cyrillic_ZE, GDK_SHIFT_MASK, pKey, 'P'},
      {GDK_KEY_Cyrillic_ZE, GDK_LOCK_MASK, pKey, 'p'},
      {GDK_KEY_Cyrillic_ze, GDK_CONTROL_MASK, pKey, 'p'},
      // From no key there is no Latin letter to find.
      {GDK_KEY_Cyrillic_ze, 0, 0, 0},
  };
  GdkWindow* window = gtk_widget_get_window(qel::gtk::NativeWindow(&w_));
  for (const Case& c : cases) {
    GdkEventKey ev{};
    ev.type = GDK_KEY_PRESS;
    ev.window = window;
    ev.keyval = c.keyval;
    ev.state = c.state;
    ev.hardware_keycode = c.key;
    EXPECT_EQ(qel::gtk::KeyCodeFor(&ev), c.code)
        << gdk_keyval_name(c.keyval) << " state " << c.state << (c.key ? " from its key" : " from no key");
  }
}

TEST_F(GtkCapsLock, AnEditFieldStillTypesCapitalsWithTheLock) {
  qel::Element* edit = qel::Element::From(w_.GetElementByName("cedt_Name"));
  GtkWidget* entry = qel::gtk::NativeEntry(&w_, edit);
  ASSERT_NE(entry, nullptr);
  gtk_widget_grab_focus(entry);
  testenv::CapsLockOn caps(*user_);
  ASSERT_TRUE(caps);
  ASSERT_TRUE(user_->Key("p"));
  ASSERT_TRUE(user_->Key("shift+q"));
  EXPECT_TRUE(user_->WaitFor([&] { return edit->Text() == u"Pq"; })) << qel::ToU8(edit->Text());
}

GtkWidget* MenuBarOf(GtkWidget* w) {
  if (GTK_IS_MENU_BAR(w)) return w;
  if (!GTK_IS_CONTAINER(w)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(w));
  GtkWidget* found = nullptr;
  for (GList* l = children; l && !found; l = l->next) found = MenuBarOf(GTK_WIDGET(l->data));
  g_list_free(children);
  return found;
}

int32_t RecordCommand(const QelHICommand& c, void* data) {
  if (c.kind != QEL_CMD_PROCESS) return QEL_EVENT_NOT_HANDLED;  // the state question before it
  static_cast<std::vector<uint32_t>*>(data)->push_back(c.commandID);
  return 0;
}

TEST_F(GtkCapsLock, AMenuKeyWorksWithTheLock) {
  qel::MenuBar bar(1);
  bar[0].id = 1;
  bar[0].title = u"_File";
  qel::MenuBarItem open;
  open.text = u"_Open";
  open.command = kCommandOpen;
  open.key = "<Control>o";
  bar[0].items = {open};
  w_.SetMenuBar(bar);
  std::vector<uint32_t> commands;
  std::unique_ptr<void, void (*)(void*)> handler(QelInstallCommandHandler(&RecordCommand, &commands),
                                                 &QelRemoveCommandHandler);
  // The bar on screen: GTK's menu keys work only then.
  ASSERT_TRUE(user_->WaitFor([this] {
    GtkWidget* bar = MenuBarOf(qel::gtk::NativeWindow(&w_));
    return bar && gtk_widget_get_mapped(bar) && gdk_window_is_viewable(gtk_widget_get_window(bar));
  }));
  testenv::CapsLockOn caps(*user_);
  ASSERT_TRUE(caps);
  ASSERT_TRUE(user_->Key("ctrl+o"));
  EXPECT_TRUE(user_->WaitFor([&] { return !commands.empty(); }, 5));
  EXPECT_EQ(commands, std::vector<uint32_t>{kCommandOpen});
}

}  // namespace
}  // namespace gtktest
