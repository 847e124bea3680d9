#pragma once
// The real program with its staged modules in the test process, on the GTK
// backend under the private X server, and a user at it (XUser).
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "MyQelApp.h"
#include "PrivateDisplay.h"
#include "ProgramProcess.h"
#include "QelGtk.h"
#include "TestEnvironment.h"
#include "XUser.h"
#include "qel/QelBackend.h"
#include "qel/QelElement.h"
#include "qel/QelWideText.h"

inline CQelModalWnd* OpenModal() {
  for (CQelWindow* w : QelWindows()) {
    auto* modal = dynamic_cast<CQelModalWnd*>(w);
    if (modal && modal->InModal()) return modal;
  }
  return nullptr;
}

inline bool ShownIn(CQelWindow* w, const char* name) {
  qel::Element* e = w ? qel::Element::From(w->GetElementByName(name)) : nullptr;
  return e && e->EffectivelyVisible();
}

class ProgramUser : public ::testing::Test {
 public:  // the table rows ask too
  // The skips stand here: one in Start() would leave only Start().
  void SetUp() override {
    SKIP_WITHOUT_X(testenv::StartPrivateDisplay(), "no X server could be started");
  }
  // With `windowManager`, openbox takes on the windows first. A step that
  // fails ends the test here, saying which.
  void Start(bool windowManager = false) {
    Starting(windowManager);
    testenv::EndTestIfSetUpFailed("starting the program");
  }
  void Starting(bool windowManager) {
    if (windowManager) {
      ASSERT_TRUE(testenv::StartWindowManager()) << "openbox did not start";
    }
    ::setenv("DUNSELLOW_BUNDLE", (testenv::StageDir() / "Dunsellow.app").c_str(), 1);
    ASSERT_EQ(theApp.InitInstance(), 1);
    started_ = true;
    // The X server is there (SetUp): GTK must be able to use it.
    ASSERT_FALSE(qel::IsHeadless()) << "GTK cannot use the X server";
    user_.emplace();
    ASSERT_TRUE(user_->Ready()) << "the X server has no XTest";
    ASSERT_TRUE(user_->WaitFor([this] { return Shown("cata_homepage"); }));
  }
  void TearDown() override {
    if (!started_) return;
    // Closing can ask a question (unsaved changes) that a failed test left
    // nobody to answer: each one is cancelled, and the program ends anyway.
    const guint answer = g_timeout_add(
        200,
        [](gpointer) -> gboolean {
          if (CQelModalWnd* modal = OpenModal(); modal && !modal->ModalEnding())
            modal->EndModal(CQelModalWnd::kResultCancel);
          return G_SOURCE_CONTINUE;
        },
        nullptr);
    theApp.ExitInstance();
    g_source_remove(answer);
  }
  CMyMainFrame* Frame() { return theApp.GetMainFrame(); }
  bool Shown(const char* name) { return ShownIn(Frame(), name); }
  // This program as the running instance that a second start hands its
  // command line to (before Start).
  static void ListenForSecondStarts() {
    char name[] = "Dunsellow";
    char* argv[] = {name, nullptr};
    ASSERT_EQ(theApp.StartCommandLineServer(1, argv), CMyQelApp::StartRole::Primary);
  }
  // The staged program started again with `args`, as a user or the button
  // monitor does while this one runs: its exit status once it has handed
  // its command line over (from a script: this program must answer it).
  static int SecondStart(const std::vector<std::string>& args) {
    std::string program = orvtest::StagedProgram().string();
    std::vector<std::string> copies(args);
    std::vector<char*> argv{program.data()};
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    pid_t r;
    do {
      r = ::waitpid(pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    return r == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // The module shown in the main window: its name, or "" on the home page.
  std::string Module() {
    IORVAction* action = nullptr;
    Frame()->GetModuleMgr()->GetActiveEmbeddedAction(&action);
    if (!action) return "";
    uint32_t id = action->GetLibID();
    action->Release();
    return QelToUTF8(std::u16string_view(Frame()->GetModuleMgr()->GetModuleNameByLibID(id).c_str()));
  }
  // A module's launch loads its library and builds its page: many seconds
  // under a sanitizer on a busy machine, so it is waited for as long as the
  // test may run.
  static unsigned LaunchSeconds() { return unsigned(testenv::ScriptLimitSeconds(60)); }
  void OpenCapture() {
    ASSERT_TRUE(user_->Click(Frame(), "butn_active"));
    ASSERT_TRUE(user_->WaitFor(
        [this] { return Module() == "Capture" && Shown("cata_module") && !Frame()->LaunchInProgress(); },
        LaunchSeconds()));
  }
  // The home page's second module button: the edit module.
  void OpenEditModule() {
    qel::Element* edit = nullptr;
    user_->OnMain([&] {
      qel::Element* row = Find("cata_Butn");
      int seen = 0;
      std::function<void(qel::Element*)> walk = [&](qel::Element* e) {
        if (e->Name() == "butn_active" && ++seen == 2) edit = e;
        for (qel::Element* c : e->Children()) walk(c);
      };
      if (row) walk(row);
    });
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(user_->Click(Frame(), edit));
    ASSERT_TRUE(user_->WaitFor([this] { return Module() == "Edit" && !Frame()->LaunchInProgress(); }, LaunchSeconds()));
  }
  SIZE WindowSize() {
    SRect32 b = Frame()->Bounds();
    return SIZE{b.right - b.left, b.bottom - b.top};
  }
  // The main window has this size for the program, for GTK and on the X
  // server alike (asked on the GTK thread).
  bool ScreenSizeIs(SIZE size) {
    const SIZE program = WindowSize();
    return program.cx == size.cx && program.cy == size.cy && testenv::AtItsOwnSize(Frame());
  }

  qel::Element* Find(const char* name) { return qel::Element::From(Frame()->GetElementByName(name)); }
  // The element's picture is the theme icon named so.
  bool ShowsIcon(const char* name, const std::string& icon) {
    qel::Element* e = Find(name);
    return e && std::filesystem::path(e->ImagePath()).filename().string().starts_with(icon + "-symbolic");
  }
  bool Enabled(const char* name) {
    qel::Element* e = Find(name);
    return e && e->EffectivelyVisible() && e->EffectivelyEnabled();
  }
  // A point inside an element, `dx`, `dy` from its top-left corner, on screen.
  std::optional<POINT> Inside(const char* name, int dx, int dy) {
    auto centre = user_->Where(Frame(), name);
    if (!centre) return std::nullopt;
    SRect32 r{};
    user_->OnMain([&] { r = Find(name)->Bounds(); });
    return POINT{centre->x - (r.right - r.left) / 2 + dx, centre->y - (r.bottom - r.top) / 2 + dy};
  }
  // A window as it is on screen now, saved as build/screenshots/<name>.
  void Shoot(CQelWindow* w, const char* name) {
    const std::filesystem::path out = testenv::BuildDir() / "screenshots";
    std::filesystem::create_directories(out);
    user_->OnMain([&] { EXPECT_TRUE(qel::gtk::SaveWindowPng(w, (out / name).string())) << name; });
  }
  // The whole screen as the X server shows it (every window, stacked as the
  // window manager has them), saved as build/screenshots/<name>.
  void ShootScreen(const char* name) {
    const std::filesystem::path out = testenv::BuildDir() / "screenshots";
    std::filesystem::create_directories(out);
    user_->OnMain([&] {
      GdkWindow* root = gdk_get_default_root_window();
      GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
      ASSERT_NE(shot, nullptr) << name;
      EXPECT_TRUE(gdk_pixbuf_save(shot, (out / name).c_str(), "png", nullptr, nullptr)) << name;
      g_object_unref(shot);
    });
  }
  // The first modal window open now, or null.
  static CQelModalWnd* Modal() { return OpenModal(); }
  // A message that comes (a movie saved, ...): its OK clicked (from a script).
  void AcknowledgeMessage() {
    CQelModalWnd* message = nullptr;
    ASSERT_TRUE(user_->WaitFor([&] { return (message = Modal()) != nullptr && ShownIn(message, "butn_OK"); }, 60))
        << "no message came";
    ASSERT_TRUE(user_->Click(message, "butn_OK"));
    ASSERT_TRUE(user_->WaitFor([] { return Modal() == nullptr; }));
  }
  // "Save As…" of the editor clicked, and `path` typed into GTK's file
  // chooser and accepted.
  void SaveAsIn(const std::filesystem::path& path) {
    ASSERT_TRUE(user_->Click(Frame(), "butn_Saveas"));
    ASSERT_TRUE(user_->WaitFor([] { return testenv::ShownToplevel("GtkFileChooserDialog") != nullptr; }));
    user_->Settle();
    ASSERT_TRUE(user_->Key("ctrl+a"));
    ASSERT_TRUE(user_->Type(testenv::TypedLocation(path)));
    ASSERT_TRUE(user_->Key("Return"));
  }
  // No window but the main one on screen (a closed dialog's window is gone).
  bool OnlyTheMainWindow() {
    for (CQelWindow* w : QelWindows()) {
      GtkWidget* top = w == Frame() ? nullptr : qel::gtk::NativeWindow(w);
      if (top && gtk_widget_get_mapped(top)) return false;
    }
    return true;
  }

  std::optional<testenv::XUser> user_;
  bool started_ = false;
};
