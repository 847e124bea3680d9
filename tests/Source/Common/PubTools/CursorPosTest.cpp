// Setting the cursor position moves the pointer the user sees: read back
// from the X server, not from what the toolkit remembers.
#include <gtest/gtest.h>

#include "ORVPubTools.h"
#include "PrivateDisplay.h"
#include "qel/QelBackend.h"

// After the test framework: Xlib's macros (None, Status) would clash with it.
#include <X11/Xlib.h>

namespace {

// Where the X server has the pointer, in screen pixels.
bool ServerPointer(POINT* at) {
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  Window root = 0, child = 0;
  int rx = 0, ry = 0, wx = 0, wy = 0;
  unsigned mask = 0;
  const bool ok = XQueryPointer(d, DefaultRootWindow(d), &root, &child, &rx, &ry, &wx, &wy, &mask);
  XCloseDisplay(d);
  *at = POINT{rx, ry};
  return ok;
}

TEST(CursorPos, SettingItMovesThePointerOnTheXServer) {
  SKIP_WITHOUT_X(testenv::StartPrivateDisplay(), "no X server could be started");
  ASSERT_FALSE(qel::IsHeadless()) << "GTK cannot use the X server";
  for (POINT wanted : {POINT{123, 77}, POINT{640, 400}, POINT{0, 0}}) {
    POINT p = wanted;
    ASSERT_EQ(CORVPubTools::SetCursorPos(&p), 1);
    POINT server{-1, -1};
    ASSERT_TRUE(ServerPointer(&server));
    EXPECT_EQ(server.x, wanted.x);
    EXPECT_EQ(server.y, wanted.y);
    POINT known{};
    EXPECT_EQ(CORVPubTools::GetCursorPos(&known), 1);
    EXPECT_EQ(known.x, wanted.x);
    EXPECT_EQ(known.y, wanted.y);
  }
  EXPECT_EQ(CORVPubTools::SetCursorPos(nullptr), 0);
}

}  // namespace
