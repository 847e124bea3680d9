#pragma once
// A user at the private X server: moves the pointer, clicks and types
// through the X server itself (the XTest extension, as xdotool does), so a
// press takes the same way as a real one (window manager, GTK, the
// backend's routing) instead of calling a handler.
//
//   SKIP_WITHOUT_X(testenv::StartPrivateDisplay(), "no X server");  // in the body or SetUp
//   testenv::StartWindowManager();            // only where a test needs one
//   ... open the windows on the GTK backend ...
//   testenv::XUser user;
//   ASSERT_TRUE(user.Click(window, "btn_home"));   // an element by its layout name
//   EXPECT_TRUE(user.WaitFor([&] { return PageShown(); }));
//   user.Key(window, "ctrl+comma");              // key names as xdotool's
//   user.Type(window, "hello");
//   user.ClickMenu(window, {"File", "Open..."}); // the window's menu bar
//   user.ClickMenuItem("Refresh");               // an open pop-up menu or list
//
// Called on the GTK thread, every call sends its events and returns; WaitFor
// runs GLib's loop until the effect shows. A click that opens a modal dialog
// runs the dialog's loop inside WaitFor, so a test that must act in the dialog
// runs its steps as a script on a thread of its own:
//
//   user.Run([&] {
//     user.Click(frame, "btn_options");
//     ASSERT_TRUE(user.WaitFor([&] { return OptionsOpen(); }));  // asked on the GTK thread
//     user.Click(OptionsWindow(), "btn_ok");
//     ASSERT_TRUE(user.WaitFor([&] { return !OptionsOpen(); }));
//   });
//
// In a script every condition, and OnMain's function, runs on the GTK thread
// (in whatever loop is running, a modal one included); Run returns when the
// script has ended, so the script closes the dialogs it opened; a script
// that failed, or left a dialog open, has the dialogs it opened closed for it
// at once, so the failure shows instead of a hang. Two clicks on one spot in
// quick succession are a double click to GTK.
//
// The steps that can fail say why (the element hidden or covered, the window
// not on screen, the keyboard elsewhere), so ASSERT_TRUE(user.Click(...))
// names what went wrong.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "MainThreadCalls.h"
#include "qel/QelElement.h"
#include "qel/QelWindow.h"

typedef struct _XDisplay Display;

namespace testenv {

// Starts openbox on the private display (once per process; it ends with the
// process) and waits until it takes on windows. false when there is no
// display or openbox did not take over.
bool StartWindowManager();
// Its process (0 before it runs), for a test that holds it back.
pid_t WindowManagerProcess();

// The last mapped top-level GTK window of this type (a GTK dialog on
// screen), or null. On the GTK thread.
GtkWidget* ShownToplevel(GType type);
GtkWidget* ShownToplevel(const char* typeName);
// The text of the tool tip on screen, "" when none shows. On the GTK thread.
std::string ShownToolTip();
// GTK has let go of the last tip it showed. For half a second after a tip
// goes, GTK drops the tip that is due next when that time ends (its browse
// mode), so a pointer coming to rest on a control meanwhile gets no tip
// until it moves again: a test that waits for a tip first waits for this.
// Then the tip's window is gone, not only hidden. On the GTK thread.
bool NoTipHeldBack();

// The window has the program's size on the X server, for GTK and in what
// GTK draws (a window just maximised or restored gets there in steps; a
// picture of it taken before shows the old size). On the GTK thread.
bool AtItsOwnSize(CQelWindow* w);

class XUser {
 public:
  // On the GTK thread, with DISPLAY set (StartPrivateDisplay).
  XUser();
  ~XUser();
  XUser(const XUser&) = delete;
  XUser& operator=(const XUser&) = delete;

  // The X server answers and has the XTest extension.
  bool Ready() const { return display_ != nullptr; }

  // Where on the screen the centre of an element of `w` is (looked up by
  // its name in the layout), of a widget, or of a menu item of an open menu.
  // Empty when there is none, it is hidden, not on screen, or another
  // element covers its centre. Answered at once: where a window may still be
  // coming up or being placed, WaitUntilOnScreen (below).
  std::optional<POINT> Where(CQelWindow* w, const std::string& element);
  std::optional<POINT> Where(CQelWindow* w, qel::Element* element);  // where names repeat
  std::optional<POINT> Where(GtkWidget* widget);
  std::optional<POINT> WhereMenuItem(const std::string& label);

  // The pointer and its buttons (1 left, 2 middle, 3 right); screen pixels.
  bool MoveTo(POINT at);
  bool ClickAt(POINT at, int button = 1);
  bool DoubleClickAt(POINT at);
  bool PressAt(POINT at, int button = 1);  // the button stays down
  bool ReleaseAt(POINT at, int button = 1);
  // Turns the wheel over a point: `steps` clicks away from the user (up)
  // when negative, towards the user (down) when positive; with `control`
  // the Control key is held meanwhile.
  bool Wheel(POINT at, int steps, bool control = false);

  // Where a press on the element lands once it is on screen and at rest (a
  // window the window manager is still placing moves), as Click finds it,
  // without the click; fails, saying why, when it does not come.
  ::testing::AssertionResult WaitUntilOnScreen(CQelWindow* w, qel::Element* element, POINT* at);
  ::testing::AssertionResult WaitUntilOnScreen(CQelWindow* w, const std::string& element, POINT* at);

  // Moves to an element (or widget) and clicks it; an element not on screen
  // yet is waited for a while; fails, saying why, when it does not come.
  ::testing::AssertionResult Click(CQelWindow* w, const std::string& element, int button = 1);
  ::testing::AssertionResult Click(CQelWindow* w, qel::Element* element, int button = 1);
  ::testing::AssertionResult RightClick(CQelWindow* w, const std::string& element) { return Click(w, element, 3); }
  ::testing::AssertionResult DoubleClick(CQelWindow* w, const std::string& element);
  ::testing::AssertionResult Click(GtkWidget* widget, int button = 1);

  // Menus: a path through the window's menu bar ({"File", "Quit"}), and an
  // item of whatever pop-up menu or drop-down list is open (GTK's, or the
  // toolkit's own pop-up of a layout menu). Labels as shown, without the
  // mnemonic's underscore.
  ::testing::AssertionResult ClickMenu(CQelWindow* w, const std::vector<std::string>& path);
  ::testing::AssertionResult ClickMenuItem(const std::string& label);
  // The labels of the open pop-up menu's items (empty when none is open).
  std::vector<std::string> OpenMenuItems();
  // The tool tip of an item of an open GTK pop-up menu or drop-down list
  // ("" when it has none or is not open).
  std::string OpenMenuItemTip(const std::string& label);

  // Keys go to the window with the keyboard focus; with `w` that window is
  // given the focus first. A key is a key name with modifiers in front:
  // "Tab", "shift+Tab", "Return", "Escape", "F1", "ctrl+comma", "a".
  ::testing::AssertionResult Focus(CQelWindow* w);
  // A GTK window of its own (a file chooser) given the focus.
  ::testing::AssertionResult Focus(GtkWidget* toplevel);
  bool Key(const std::string& key);
  bool Key(CQelWindow* w, const std::string& key) { return Focus(w) && Key(key); }
  // A key pressed where a keyboard of the layouts' group `group` (0 the
  // first) has it, whatever group is active, as a user's fingers find it:
  // under "il,us", KeyAt("ctrl+q", 1) holds Control and presses the key of
  // US English Q, which gives "/" while Hebrew is active. Modifiers, and
  // keys that are the same in every group (Escape), are found as Key finds
  // them; a shifted symbol is named with "shift+".
  // With kUsKeyboard the key is the one a US English keyboard has it on,
  // by the key code the X server gave it under "us" (the layout it starts
  // with), for layouts that have no US group ("il" alone).
  static constexpr int kUsKeyboard = -2;
  bool KeyAt(const std::string& key, int group);
  bool KeyAt(CQelWindow* w, const std::string& key, int group) { return Focus(w) && KeyAt(key, group); }
  bool Type(const std::string& utf8);
  // A key's symbol from another key (one the keyboard has spare, given the
  // symbol), as an input method or a program sending keys may make it.
  bool KeyFromSpare(const std::string& key);
  bool Type(CQelWindow* w, const std::string& utf8) { return Focus(w) && Type(utf8); }
  // A key held down (true) or let go (false), as a hand holds Control
  // through a click: the press and the click take the same way to the X
  // server, so they arrive in the order sent.
  bool Hold(const std::string& key, bool down);

  // Caps Lock locked (true) or not, by its key as a user turns it (by the
  // keyboard extension where no key has it); true once the X server has it
  // so. The user turns it off again when it goes.
  bool CapsLock(bool on);

  // Num Lock the same way: off, the keypad gives its arrows and Home, End,
  // Page Up and Page Down.
  bool NumLock(bool on);

  // The keyboard's layouts as setxkbmap names them ("ru,us": a Russian
  // user's, Cyrillic first); true once the program has the new map. The
  // layouts so far, for putting them back, in `before` when given.
  bool Layouts(const std::string& layouts, std::string* before = nullptr);
  // The group the keys type in (0 the first), as a user switches to the
  // second layout of "us,fr"; true once the X server has it locked.
  bool ActiveGroup(int group);

  // A window that has just opened, once a user would act in it: `element`
  // on screen, the window at rest where the window manager put it, and
  // holding the keyboard. A failure names the step that did not come.
  ::testing::AssertionResult WaitUntilReady(CQelWindow* w, const std::string& element);

  // The text of the tool tip on screen, asked on the GTK thread (from a
  // script too).
  std::string ToolTip();

  // Until `done` answers true (asked on the GTK thread); false after `seconds`.
  bool WaitFor(const std::function<bool()>& done, unsigned seconds = 20);
  // Lets the program take in what was sent so far (the X server has it and
  // GTK's loop has run over it).
  void Settle();
  // Runs `fn` on the GTK thread and waits for it; false when it did not run.
  // With a lower priority (a higher number), once what GTK has queued at
  // the default priority (the X server's events) is handled.
  bool OnMain(const std::function<void()>& fn, int priority = G_PRIORITY_DEFAULT);
  // Runs a script of user steps on a thread of its own while this (the GTK)
  // thread keeps GLib's loop running.
  void Run(const std::function<void()>& script);

 private:
  bool OnGtkThread() const { return std::this_thread::get_id() == gtk_thread_; }
  bool Button(int button, bool press);
  bool SendKeySym(unsigned long sym, bool press, bool fromSpare = false);
  void Flush();
  // Until the X server shows the pointer as `done` wants it; false when it
  // does not come.
  bool WaitForPointer(const std::function<bool(int x, int y, unsigned buttons)>& done);
  std::optional<POINT> Locate(CQelWindow* w, qel::Element* e, std::string* why);
  ::testing::AssertionResult WaitUntilStill(const std::function<std::optional<POINT>(std::string*)>& look,
                                            std::optional<POINT>* at, unsigned seconds);
  ::testing::AssertionResult Reach(CQelWindow* w, qel::Element* e, std::optional<POINT>* at);
  std::optional<POINT> WidgetOnScreen(const std::function<GtkWidget*()>& find, std::string* why);
  std::optional<POINT> LocateNamed(CQelWindow* w, const std::string& element, std::string* why);
  ::testing::AssertionResult ReachNamed(CQelWindow* w, const std::string& element, std::optional<POINT>* at);
  std::string FocusReport(CQelWindow* w);
  bool FocusToplevel(const std::function<GtkWidget*()>& find);
  void CloseWhatWasLeftOpen(const std::vector<CQelWindow*>& before, const std::vector<GtkWidget*>& dialogsBefore);

  Display* display_ = nullptr;
  std::thread::id gtk_thread_;
  MainThreadCalls calls_{G_PRIORITY_DEFAULT};
  MainThreadCalls late_calls_{G_PRIORITY_DEFAULT + 1};
  int spare_keycode_ = 0;  // a keycode mapped on demand to a key with no key of its own
  bool caps_locked_ = false;  // Caps Lock turned on and not off yet
  bool num_locked_ = false;   // Num Lock turned on and not off yet
  // The key code of each symbol of the US English layout (its first two
  // levels), read while the X server had it; empty until then.
  void RememberUsKeys();
  // A lock key (`keysym`, its modifier `mask`) turned on or off, by its key
  // where the keyboard has one; whether the X server has it locked now.
  bool Lock(unsigned long keysym, unsigned mask, bool on);
  std::vector<std::pair<unsigned long, int>> us_keys_;
};

// Caps Lock on while it lives and off again when it goes, however the test
// ends (a failed assertion included), so no later test types capitals.
class CapsLockOn {
 public:
  explicit CapsLockOn(XUser& user) : user_(user), on_(user.CapsLock(true)) {}
  ~CapsLockOn() { user_.CapsLock(false); }
  CapsLockOn(const CapsLockOn&) = delete;
  CapsLockOn& operator=(const CapsLockOn&) = delete;
  // Whether the X server has it locked.
  explicit operator bool() const { return on_; }

 private:
  XUser& user_;
  bool on_;
};

// Other keyboard layouts while it lives and the ones before again when it
// goes, however the test ends.
class LayoutsSet {
 public:
  LayoutsSet(XUser& user, const std::string& layouts) : user_(user), on_(user.Layouts(layouts, &before_)) {}
  ~LayoutsSet() {
    if (on_) user_.Layouts(before_);
  }
  LayoutsSet(const LayoutsSet&) = delete;
  LayoutsSet& operator=(const LayoutsSet&) = delete;
  // Whether the X server took them (it needs setxkbmap and the layouts' data).
  explicit operator bool() const { return on_; }

 private:
  XUser& user_;
  std::string before_;
  bool on_;
};

}  // namespace testenv
