#pragma once
// The main program in this process on the GTK backend under a private X
// server, its main window shown, and the X server's view of it.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "LoopWait.h"
#include "MyQelApp.h"
#include "PrivateDisplay.h"
#include "QelGtk.h"
#include "TestEnvironment.h"
#include "os/ProcessTable.h"
#include "qel/QelBackend.h"

// Xlib's macros (None, Bool, ...) last.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

inline bool Mapped(CQelWindow* w) {
  GtkWidget* top = qel::gtk::NativeWindow(w);
  return top && gtk_widget_get_mapped(top);
}

class ScreensOnDisplay : public ::testing::Test {
 protected:
  // The skips stand here: one in Start() would leave only Start().
  void SetUp() override {
    SKIP_WITHOUT_X(testenv::StartPrivateDisplay(), "no X server could be started");
  }
  void Start() {
    ::setenv("DUNSELLOW_BUNDLE", (testenv::StageDir() / "Dunsellow.app").c_str(), 1);
    ASSERT_EQ(theApp.InitInstance(), 1);
    started_ = true;
    // The X server is there (SetUp): GTK must be able to use it.
    ASSERT_FALSE(qel::IsHeadless()) << "GTK cannot use the X server";
    Frame()->SetProcessTable(&processes_);
    out_ = testenv::BuildDir() / "screenshots";
    std::filesystem::create_directories(out_);
    ASSERT_TRUE(testloop::PumpUntil([this] { return Mapped(Frame()); }));
  }
  void TearDown() override {
    if (started_) theApp.ExitInstance();
  }
  CMyMainFrame* Frame() { return theApp.GetMainFrame(); }
  Window XWindow() { return GDK_WINDOW_XID(gtk_widget_get_window(qel::gtk::NativeWindow(Frame()))); }
  Display* XDisplay() { return GDK_WINDOW_XDISPLAY(gtk_widget_get_window(qel::gtk::NativeWindow(Frame()))); }

  std::filesystem::path out_;
  plat::FakeProcessTable processes_;
  bool started_ = false;
};
