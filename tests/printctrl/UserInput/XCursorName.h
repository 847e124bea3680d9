#pragma once
// The theme name of the cursor the X server shows now, read with XFixes
// over a connection of its own ("" for a cursor without a name, "?" when
// the server cannot be asked).
#include <string>

namespace pvtest {
std::string XCursorName();
}
