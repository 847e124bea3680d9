#pragma once
// A user at the X server, for the e-mail and print tests: a click as a hand
// makes it (the pointer comes over the element first; a window that opens
// under a pointer that then does not move gets the press without having seen
// the pointer arrive), and a dialog waited for until a user can act in it.
#include <gtest/gtest.h>

#include <optional>

#include "EmailTestSupport.h"
#include "XUser.h"

namespace emailtest {

inline ::testing::AssertionResult HandClick(testenv::XUser& user, CQelWindow* w, const char* element) {
  std::optional<POINT> at = user.Where(w, element);
  if (at && user.MoveTo(POINT{at->x + 3, at->y + 2})) user.Settle();
  return user.Click(w, element);
}

// The modal window holding `element` once it is up, at rest where the window
// manager put it and holding the keyboard (from a script); null, with a
// failure that names the step that did not come.
inline CQelWindow* WaitForDialog(testenv::XUser& user, const char* element) {
  CQelWindow* found = nullptr;
  if (!user.WaitFor([&] { return (found = ModalWith(element)) != nullptr; })) {
    ADD_FAILURE() << "no dialog holding \"" << element << "\" came up within 20 s";
    return nullptr;
  }
  ::testing::AssertionResult ready = user.WaitUntilReady(found, element);
  if (!ready) {
    ADD_FAILURE() << ready.message();
    return nullptr;
  }
  return found;
}

}  // namespace emailtest
