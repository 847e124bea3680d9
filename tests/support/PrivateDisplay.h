#pragma once
// A private X server for a test process.
#include <gtest/gtest.h>

namespace testenv {

// Starts Xvfb on a free display number (once per process; it ends with the
// process) and points DISPLAY at it. false when none could be started.
bool StartPrivateDisplay();

// DUNSELLOW_REQUIRE_X=1: every test that needs the X server must run.
bool XServerRequired();

}  // namespace testenv

// For a test that needs the X server, its window manager or its tools:
// without them here it is skipped (ctest reports it skipped, never passed
// or failed); with DUNSELLOW_REQUIRE_X=1 (CI, where scripts/install-deps
// installs them all) it fails instead. GTEST_SKIP leaves only the function
// it stands in: this belongs in a test's body or its fixture's SetUp (whose
// skip keeps the body from running), never in a helper the body calls on.
#define SKIP_WITHOUT_X(available, why)                                             \
  if (available) {                                                                \
  } else if (::testenv::XServerRequired())                                        \
    GTEST_FAIL() << why << " (DUNSELLOW_REQUIRE_X=1: every X server test must run)"; \
  else                                                                            \
    GTEST_SKIP() << why
