/*
 * Builds a temporary application bundle for the dialog tests and points DUNSELLOW_BUNDLE at it,
 * overwriting any earlier value, so the last bundle built is the one in effect. It holds an
 * Info.plist, the two warning layouts copied from the source tree, and the two corner bitmaps,
 * which are always copied.
 */
#pragma once
// A main bundle with the program's dialog layouts and corner masks, for the
// warning dialogs' tests; DUNSELLOW_BUNDLE names it.
#include <cstdlib>
#include <filesystem>

#include "TestEnvironment.h"

namespace dialogtest {

inline std::filesystem::path MakeMainBundle(bool withLayouts = true) {
  namespace fs = std::filesystem;
  fs::path bundle = testenv::MakeTempDir("apps") / "Dunsellow.app";
  fs::path contents = bundle / "Contents";
  testenv::WriteFile(contents / "Info.plist",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>\n"
                     "<key>CFBundleIdentifier</key><string>com.Talvexa.Orvenna</string>\n</dict></plist>\n");
  const fs::path src = testenv::SourceDir() / "Source" / "Orvenna";
  fs::create_directories(contents / "UI");
  fs::create_directories(contents / "Resources");
  // With withLayouts false the UI folder is still created but stays empty, which gives a bundle
  // whose warning dialogs cannot load a layout.
  if (withLayouts) {
    for (const char* name : {"WaringMsg.aui", "WarningMsgWithCheckBox.aui"}) {
      fs::copy_file(src / "UI" / name, contents / "UI" / name);
    }
  }
  for (const char* name : {"MainWndLT.bmp", "MainWndRT.bmp"}) {
    fs::copy_file(src / "Resources" / name, contents / "Resources" / name);
  }
  ::setenv("DUNSELLOW_BUNDLE", bundle.c_str(), 1);
  return bundle;
}

}  // namespace dialogtest
