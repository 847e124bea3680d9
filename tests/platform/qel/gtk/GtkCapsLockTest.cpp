// Keys typed through the X server reach a window as the same codes whatever
// Caps Lock says: a letter key gives its small letter, the capital only with
// Shift; Alt still makes a system key. Text typed into an edit field takes
// capitals from the lock as before, and a menu's key works with it on.
// Under a layout of another script first ("ru,us", "gr,us", "il,us",
// "bg,us"), a shortcut acts by its key, as GTK's own accelerators read
// keys: the active group's symbol first, then the key's Latin one,
// punctuation included; with Control a key that gives punctuation but a
// Latin letter is that letter; with no Latin group ("il" alone) the key
// acts as on a US keyboard; a Latin layout's own symbols ("us,fr") are
// the key's only meaning. Text typed into a field keeps the layout's
// letters. The keypad's keys with Num Lock off act as their twins.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "GtkKeyMap.h"
#include "GtkTestSupport.h"
#include "QelGtk.h"
#include "XUser.h"
#include "qel/QelElement.h"
#include "qel/QelInput.h"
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
constexpr uint32_t kCommandOptions = QelFourCC("opti");
constexpr uint32_t kCommandQuit = QelFourCC("quit");

class GtkCapsLock : public GtkBackendTest {
 protected:
  void SetUp() override {
    GtkBackendTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(w_.Open(kLayout, u"Caps Lock"));
    for (const uint32_t message : {uint32_t(QEL_WM_KEYDOWN), uint32_t(QEL_WM_SYSKEYDOWN)}) {
      w_.RegisterMessage(message, [this, message](QELWPARAM wp, QELLPARAM, bool& handled) {
        const Heard heard{message, uint32_t(wp)};
        heard_.push_back(heard);
        handled = !takes_ || takes_(heard);
        if (handled) acted_.push_back(Acted(heard));
        return intptr_t(0);
      });
    }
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
  // What a key did: "key <code>" (with "alt+" for a system key) for a key
  // the window took, "menu <command>" for a menu item's.
  static std::string Acted(const Heard& heard) {
    std::string said = heard.message == QEL_WM_SYSKEYDOWN ? "key alt+" : "key ";
    if (heard.code >= 0x20 && heard.code < 0x7f) return said + char(heard.code);
    return said + std::to_string(heard.code);
  }
  // A menu bar of items with these keys and commands, on screen (GTK's menu
  // keys work only then); a chosen item is acted as "menu <command>".
  void ShowMenuBar(const std::vector<std::pair<std::string, uint32_t>>& keys) {
    qel::MenuBar bar(1);
    bar[0].id = 1;
    bar[0].title = u"_File";
    for (const auto& [key, command] : keys) {
      qel::MenuBarItem item;
      item.text = u"Item";
      item.command = command;
      item.key = key;
      bar[0].items.push_back(item);
    }
    w_.SetMenuBar(bar);
    handler_.reset(QelInstallCommandHandler(&RecordCommand, this));
    ASSERT_TRUE(user_->WaitFor([this] {
      GtkWidget* bar = MenuBarOf(qel::gtk::NativeWindow(&w_));
      return bar && gtk_widget_get_mapped(bar) && gdk_window_is_viewable(gtk_widget_get_window(bar));
    }));
  }
  static GtkWidget* MenuBarOf(GtkWidget* w) {
    if (GTK_IS_MENU_BAR(w)) return w;
    if (!GTK_IS_CONTAINER(w)) return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(w));
    GtkWidget* found = nullptr;
    for (GList* l = children; l && !found; l = l->next) found = MenuBarOf(GTK_WIDGET(l->data));
    g_list_free(children);
    return found;
  }
  static int32_t RecordCommand(const QelHICommand& c, void* data) {
    if (c.kind != QEL_CMD_PROCESS) return QEL_EVENT_NOT_HANDLED;  // the state question before it
    const char name[5] = {char(c.commandID >> 24), char(c.commandID >> 16), char(c.commandID >> 8),
                          char(c.commandID), 0};
    static_cast<GtkCapsLock*>(data)->acted_.push_back(std::string("menu ") + name);
    return 0;
  }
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
  // The keys the window takes as its own (all when unset); the others are
  // left to what comes after it.
  std::function<bool(const Heard&)> takes_;
  std::vector<std::string> acted_;
  std::unique_ptr<void, void (*)(void*)> handler_{nullptr, &QelRemoveCommandHandler};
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

TEST_F(GtkCapsLock, AMenuKeyWorksWithTheLock) {
  ShowMenuBar({{"<Control>o", kCommandOpen}});
  testenv::CapsLockOn caps(*user_);
  ASSERT_TRUE(caps);
  ASSERT_TRUE(user_->Key("ctrl+o"));
  EXPECT_TRUE(user_->WaitFor([&] { return !acted_.empty(); }, 5));
  EXPECT_EQ(acted_, std::vector<std::string>{"menu open"});
}

// The layouts of users whose first script is not Latin, the US one second:
// the keys are pressed where a US keyboard has them.
constexpr int kUsGroup = 1;
constexpr int kUsKeyboard = testenv::XUser::kUsKeyboard;

// What each key does, pressed where the US keyboard has it, with the active
// group's symbol and with Caps Lock on or off: "il,us" gives "/" on the Q
// key and "'" on the W key, "gr,us" ";" on the Q key, "ru,us" a Cyrillic
// letter on the comma key, "bg,us" "," on the Q key (Control with it is
// still Control+Q, not the menu's Control+comma); "il" alone has no Latin
// group, its keys are found by the key codes of a US keyboard. The window
// takes Control+W and Control+period, P, F and Alt+V; the menu has
// Control+comma and Control+Q.
TEST_F(GtkCapsLock, ShortcutsActByTheirKeysUnderEveryLayout) {
  ShowMenuBar({{"<Control>comma", kCommandOptions}, {"<Control>q", kCommandQuit}});
  takes_ = [](const Heard& heard) {
    if (heard.message == QEL_WM_SYSKEYDOWN) return heard.code == 'v';
    if (qel::input::Modifiers() & qel::PointerInput::kControl) return heard.code == 'w' || heard.code == '.';
    return heard.code == 'p' || heard.code == 'P' || heard.code == 'f';
  };
  const struct {
    const char* key;
    const char* acted;
  } rows[] = {
      {"ctrl+q", "menu quit"}, {"ctrl+comma", "menu opti"}, {"ctrl+w", "key w"},   {"ctrl+period", "key ."},
      {"p", "key p"},          {"shift+p", "key P"},        {"f", "key f"},        {"alt+v", "key alt+v"},
  };
  for (const char* layouts : {"us", "ru,us", "gr,us", "il,us", "bg,us", "il"}) {
    testenv::LayoutsSet set(*user_, layouts);
    ASSERT_TRUE(set) << "the X server did not take the layouts " << layouts;
    const std::string named = layouts;
    const int group = named == "us" ? 0 : named == "il" ? kUsKeyboard : kUsGroup;
    for (bool lock : {false, true}) {
      std::optional<testenv::CapsLockOn> caps;
      if (lock) {
        caps.emplace(*user_);
        ASSERT_TRUE(*caps) << "Caps Lock could not be turned on";
      }
      for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.key) + " under " + layouts + (lock ? " with Caps Lock" : ""));
        acted_.clear();
        ASSERT_TRUE(user_->KeyAt(&w_, row.key, group));
        EXPECT_TRUE(user_->WaitFor([this] { return !acted_.empty(); }, 5));
        user_->Settle();
        EXPECT_EQ(acted_, std::vector<std::string>{row.acted});
      }
    }
  }
}

// The active group's symbol is matched first: where the window takes
// Control+. and Control+/, the slash key under "il,us" (it gives ".") is
// Control+., and the period key (it gives a letter of no code) Control+.
// by its Latin symbol. But the Q key, which gives "/" there, is Control+Q:
// a key that gives punctuation but a Latin letter is that letter.
TEST_F(GtkCapsLock, TheActiveGroupsSymbolIsMatchedFirst) {
  ShowMenuBar({{"<Control>q", kCommandQuit}});
  takes_ = [](const Heard& heard) {
    return (qel::input::Modifiers() & qel::PointerInput::kControl) && (heard.code == '/' || heard.code == '.');
  };
  const struct {
    const char* layouts;
    const char* key;
    const char* acted;
  } rows[] = {
      {"us", "ctrl+slash", "key /"},
      {"us", "ctrl+q", "menu quit"},
      {"il,us", "ctrl+q", "menu quit"},
      {"il,us", "ctrl+slash", "key ."},
      {"il,us", "ctrl+period", "key ."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.key) + " under " + row.layouts);
    testenv::LayoutsSet set(*user_, row.layouts);
    ASSERT_TRUE(set) << "the X server did not take the layouts " << row.layouts;
    acted_.clear();
    heard_.clear();
    ASSERT_TRUE(user_->KeyAt(&w_, row.key, std::string(row.layouts) == "us" ? 0 : kUsGroup));
    EXPECT_TRUE(user_->WaitFor([this] { return !acted_.empty(); }, 5));
    user_->Settle();
    EXPECT_EQ(acted_, std::vector<std::string>{row.acted});
  }
}

// A Latin layout's own symbols are the key's meaning, the US layout first
// and another Latin one active: under "us,fr" Control and the key that
// gives "z" (where a US keyboard has W) is Control+Z, which the window does
// not take, never the Control+W it takes; the key of "w" is Control+W,
// that of "q" (where US has A) the menu's Control+Q. Under
// "us,us(dvorak)" the key of "," (where US has W) is the menu's
// Control+comma, that of "'" (where US has Q) is no Control+Q.
TEST_F(GtkCapsLock, ALatinLayoutsOwnSymbolsAreTheKeysOnlyMeaning) {
  ShowMenuBar({{"<Control>comma", kCommandOptions}, {"<Control>q", kCommandQuit}});
  takes_ = [](const Heard& heard) {
    return (qel::input::Modifiers() & qel::PointerInput::kControl) && heard.code == 'w';
  };
  constexpr int kSecond = 1;
  const struct {
    const char* layouts;
    const char* key;
    const char* heard;  // the code the window heard first, if it heard one
    const char* acted;  // "" for nothing
  } rows[] = {
      {"us,fr", "ctrl+z", "key z", ""},
      {"us,fr", "ctrl+w", "key w", "key w"},
      {"us,fr", "ctrl+q", "", "menu quit"},
      {"us,us(dvorak)", "ctrl+comma", "", "menu opti"},
      {"us,us(dvorak)", "ctrl+apostrophe", "key '", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.key) + " under " + row.layouts);
    testenv::LayoutsSet set(*user_, row.layouts);
    ASSERT_TRUE(set) << "the X server did not take the layouts " << row.layouts;
    ASSERT_TRUE(user_->ActiveGroup(kSecond));
    acted_.clear();
    heard_.clear();
    ASSERT_TRUE(user_->KeyAt(&w_, row.key, kSecond));
    EXPECT_TRUE(user_->WaitFor([this] { return !acted_.empty() || !heard_.empty(); }, 5));
    user_->Settle();
    if (*row.heard) {
      ASSERT_FALSE(heard_.empty());
      EXPECT_EQ(Acted(heard_.front()), row.heard);
    }
    EXPECT_EQ(acted_, *row.acted ? std::vector<std::string>{row.acted} : std::vector<std::string>{});
    EXPECT_TRUE(user_->ActiveGroup(0));
  }
}

// With Num Lock off the keypad's arrows, Home, End, Page Up and Page Down
// and Delete reach the window as the keys they stand for, once each; with
// it on its digits and signs are digits and signs.
TEST_F(GtkCapsLock, TheKeypadsKeysActAsTheirTwins) {
  const struct {
    const char* key;
    bool numLock;
    uint32_t code;
  } rows[] = {
      {"KP_Left", false, 28},    {"KP_Right", false, 29}, {"KP_Up", false, 30},     {"KP_Down", false, 31},
      {"KP_Home", false, 1},     {"KP_End", false, 4},    {"KP_Prior", false, 11},  {"KP_Next", false, 12},
      {"KP_Delete", false, 127}, {"KP_4", true, '4'},     {"KP_Add", true, '+'},    {"KP_Decimal", true, '.'},
  };
  for (bool numLock : {false, true}) {
    ASSERT_TRUE(user_->NumLock(numLock)) << "Num Lock could not be turned " << (numLock ? "on" : "off");
    for (const auto& row : rows) {
      if (row.numLock != numLock) continue;
      SCOPED_TRACE(row.key);
      acted_.clear();
      ASSERT_TRUE(user_->KeyAt(&w_, row.key, 0));
      EXPECT_TRUE(user_->WaitFor([this] { return !acted_.empty(); }, 5));
      user_->Settle();
      EXPECT_EQ(acted_, std::vector<std::string>{Acted({QEL_WM_KEYDOWN, row.code})});
    }
  }
  EXPECT_TRUE(user_->NumLock(false));
}

// Text typed into an edit field is the layout's own, punctuation and all,
// and the menu's key still acts from it.
TEST_F(GtkCapsLock, AnEditFieldTypesTheLayoutsLettersUnderEveryLayout) {
  ShowMenuBar({{"<Control>q", kCommandQuit}});
  qel::Element* edit = qel::Element::From(w_.GetElementByName("cedt_Name"));
  GtkWidget* entry = qel::gtk::NativeEntry(&w_, edit);
  ASSERT_NE(entry, nullptr);
  const struct {
    const char* layouts;
    const char16_t* typed;
  } rows[] = {
      {"ru,us", u"\u0439\u0446\u0431"},  // й ц б
      {"gr,us", u";\u03c2,"},             // ; ς ,
      {"il,us", u"/'\u05ea"},             // / ' ת
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.layouts);
    testenv::LayoutsSet set(*user_, row.layouts);
    ASSERT_TRUE(set) << "the X server did not take the layouts " << row.layouts;
    edit->SetText(u"");
    gtk_widget_grab_focus(entry);
    for (const char* key : {"q", "w", "comma"}) ASSERT_TRUE(user_->KeyAt(key, kUsGroup));
    EXPECT_TRUE(user_->WaitFor([&] { return edit->Text() == row.typed; }, 5)) << qel::ToU8(edit->Text());
    acted_.clear();
    ASSERT_TRUE(user_->KeyAt("ctrl+q", kUsGroup));
    EXPECT_TRUE(user_->WaitFor([this] { return !acted_.empty(); }, 5));
    EXPECT_EQ(acted_, std::vector<std::string>{"menu quit"});
    EXPECT_EQ(qel::ToU8(edit->Text()), qel::ToU8(row.typed));
  }
}

// With no Latin group ("il" or "bg" alone) every key of a US keyboard's
// main block reaches the shortcuts as the character it has there, with
// Control and Shift as with Control alone (Control+Shift+Z is Z with
// Shift), from its first key to its last: the characters are read from the
// X server's own US map.
TEST_F(GtkCapsLock, WithoutALatinLayoutEveryKeyActsAsOnAUsKeyboard) {
  GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_display_get_default());
  const auto translate = [&](guint16 code, bool shift) {
    guint keyval = 0;
    gdk_keymap_translate_keyboard_state(keymap, code, GdkModifierType(shift ? GDK_SHIFT_MASK : 0), 0, &keyval, nullptr,
                                        nullptr, nullptr);
    return keyval;
  };
  // The keys of digits to slash: the US main block, Backspace, Tab, Return and Shift between.
  constexpr guint16 kFirstKey = 10, kLastKey = 61;
  struct UsKey {
    guint16 code;
    bool shift;
    guint keyval;
  };
  std::vector<UsKey> usKeys;
  {
    testenv::LayoutsSet us(*user_, "us");
    ASSERT_TRUE(us);
    for (guint16 code = kFirstKey; code <= kLastKey; ++code) {
      for (bool shift : {false, true}) {
        const guint keyval = translate(code, shift);
        const gunichar c = gdk_keyval_to_unicode(keyval);
        if (c > 0x20 && c < 0x7f) usKeys.push_back({code, shift, keyval});
      }
    }
  }
  ASSERT_EQ(usKeys.size(), 94u);  // every printable character but the space
  GdkWindow* window = gtk_widget_get_window(qel::gtk::NativeWindow(&w_));
  for (const char* layouts : {"il", "bg"}) {
    testenv::LayoutsSet set(*user_, layouts);
    ASSERT_TRUE(set) << "the X server did not take the layouts " << layouts;
    for (const UsKey& key : usKeys) {
      GdkEventKey ev{};
      ev.type = GDK_KEY_PRESS;
      ev.window = window;
      ev.keyval = translate(key.code, key.shift);
      ev.state = GDK_CONTROL_MASK | (key.shift ? GDK_SHIFT_MASK : 0);
      ev.hardware_keycode = key.code;
      const qel::gtk::KeySymbols symbols = qel::gtk::ShortcutKeyvals(&ev);
      EXPECT_TRUE(symbols.active == key.keyval || symbols.latin == key.keyval)
          << "Control+" << (key.shift ? "Shift+" : "") << "the key of " << gdk_keyval_name(key.keyval) << " under "
          << layouts << " gives " << gdk_keyval_name(symbols.active) << " / "
          << (symbols.latin ? gdk_keyval_name(symbols.latin) : "none");
    }
  }
}

// Control+A, X, C and V in a text field act alike under every layout:
// where it has no Latin group ("il" or "bg" alone) by the keys a US
// keyboard has those letters on, as the suite's shortcuts do.
TEST_F(GtkCapsLock, AFieldsControlKeysActAlikeUnderEveryLayout) {
  qel::Element* edit = qel::Element::From(w_.GetElementByName("cedt_Name"));
  GtkWidget* entry = qel::gtk::NativeEntry(&w_, edit);
  ASSERT_NE(entry, nullptr);
  const auto text = [&] { return qel::ToU8(edit->Text()); };
  for (const char* layouts : {"us", "il", "bg"}) {
    SCOPED_TRACE(layouts);
    testenv::LayoutsSet set(*user_, layouts);
    ASSERT_TRUE(set) << "the X server did not take the layouts " << layouts;
    const int group = std::string(layouts) == "us" ? 0 : kUsKeyboard;
    gtk_entry_set_text(GTK_ENTRY(entry), "one two");
    gtk_widget_grab_focus(entry);
    gtk_editable_set_position(GTK_EDITABLE(entry), -1);
    ASSERT_TRUE(user_->WaitFor([&] { return text() == "one two"; }, 5));
    // All of it selected and copied, pasted after itself.
    ASSERT_TRUE(user_->KeyAt("ctrl+a", group));
    ASSERT_TRUE(user_->KeyAt("ctrl+c", group));
    ASSERT_TRUE(user_->KeyAt("End", 0));
    ASSERT_TRUE(user_->KeyAt("ctrl+v", group));
    EXPECT_TRUE(user_->WaitFor([&] { return text() == "one twoone two"; }, 5)) << text();
    // All of it cut, and pasted back.
    ASSERT_TRUE(user_->KeyAt("ctrl+a", group));
    ASSERT_TRUE(user_->KeyAt("ctrl+x", group));
    EXPECT_TRUE(user_->WaitFor([&] { return text().empty(); }, 5)) << text();
    ASSERT_TRUE(user_->KeyAt("ctrl+v", group));
    EXPECT_TRUE(user_->WaitFor([&] { return text() == "one twoone two"; }, 5)) << text();
  }
}

}  // namespace
}  // namespace gtktest
