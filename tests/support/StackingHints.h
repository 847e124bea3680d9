#pragma once
// What a window manager reads to keep a floating bar over the window it
// serves, whichever window manager it is: the owner link (WM_TRANSIENT_FOR
// naming the owner) and the keep-above state (_NET_WM_STATE_ABOVE). Openbox
// also keeps a program's tool windows over its other windows by their type
// alone, so under it the stacking a user sees cannot tell whether they are
// there; other window managers go by them.
#include <gtest/gtest.h>

#include "XUser.h"

namespace testenv {

::testing::AssertionResult HintedToStayOver(XUser& user, CQelWindow* bar, CQelWindow* owner);

}  // namespace testenv
