#pragma once
// A user going to another program and back. The other program's window
// covers the whole screen (a window of an X client of its own); the way back
// is the task bar's: it asks the window manager to activate a window
// (_NET_ACTIVE_WINDOW from a pager), which raises it, as alt+tab does.
//
//   testenv::AnotherProgram other;
//   ASSERT_TRUE(other.ComeUpOver(user, window));  // the window is covered
//   ASSERT_TRUE(other.GoBackTo(user, window));    // and on top again
//
// Only under a window manager (StartWindowManager); from a script or the
// GTK thread alike.
#include <gtest/gtest.h>

#include "XUser.h"

namespace testenv {

class AnotherProgram {
 public:
  AnotherProgram();
  ~AnotherProgram();  // its window goes
  AnotherProgram(const AnotherProgram&) = delete;
  AnotherProgram& operator=(const AnotherProgram&) = delete;

  // Its window comes up and is activated: waits until the window manager
  // stacks it above `w`.
  ::testing::AssertionResult ComeUpOver(XUser& user, CQelWindow* w);
  // The user comes back to `w`: waits until the window manager stacks it
  // above this program's window.
  ::testing::AssertionResult GoBackTo(XUser& user, CQelWindow* w);

 private:
  void Activate(unsigned long xid);
  // Until `upper`'s frame is above `lower`'s among the screen's windows.
  bool WaitUntilAbove(XUser& user, unsigned long upper, unsigned long lower);

  Display* display_ = nullptr;
  unsigned long window_ = 0;
};

}  // namespace testenv
