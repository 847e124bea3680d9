// Each staged program's window on a private X server carries the class its
// desktop entry names.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "PrivateDisplay.h"
#include "StagedPrograms.h"
#include "TestEnvironment.h"

namespace fs = std::filesystem;
using namespace commandstest;

namespace {

// Whether a window on the X server in DISPLAY shows `text` in xwininfo's tree.
bool WindowTreeHas(const std::string& text) {
  std::string tree;
  if (FILE* p = ::popen("xwininfo -root -tree 2>/dev/null", "r")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) tree.append(buffer, n);
    ::pclose(p);
  }
  return tree.find(text) != std::string::npos;
}

// A dock ties a window to its desktop entry by the window's class: each
// entry's StartupWMClass is the class its program's windows carry.
TEST(Commands, EachDesktopEntryNamesTheClassOfItsProgramsWindows) {
  if (testenv::StageDir().empty() || testenv::SourceDir().empty()) GTEST_SKIP() << "run from the build tree";
  SKIP_WITHOUT_X(testenv::StartPrivateDisplay(), "no X server");
  for (const Program& p : kPrograms) {
    if (!p.entry) continue;
    SCOPED_TRACE(p.command);
    const std::string entry = testenv::ReadFile(testenv::SourceDir() / "cmake" / p.entry);
    const size_t at = entry.find("\nStartupWMClass=");
    ASSERT_NE(at, std::string::npos) << entry;
    const size_t from = at + 16;
    const std::string wmClass = entry.substr(from, entry.find('\n', from) - from);
    // One main category, so menus list the program once (Audio and Video
    // stand under AudioVideo, which they come with).
    const size_t cat = entry.find("\nCategories=");
    ASSERT_NE(cat, std::string::npos) << entry;
    std::set<std::string> menus;
    std::stringstream categories(entry.substr(cat + 12, entry.find('\n', cat + 1) - cat - 12));
    for (std::string c; std::getline(categories, c, ';');) {
      if (c == "Audio" || c == "Video") c = "AudioVideo";
      for (const char* main : {"AudioVideo", "Development", "Education", "Game", "Graphics", "Network", "Office",
                               "Science", "Settings", "System", "Utility"})
        if (c == main) menus.insert(c);
    }
    EXPECT_EQ(menus.size(), 1u) << entry;

    const fs::path dir = testenv::MakeTempDir("wmclass");
    Started s(p, {}, {std::string("DISPLAY=") + std::getenv("DISPLAY")}, dir);
    // xwininfo names each window's class after its title: ("name" "class").
    const std::string mark = "\" \"" + wmClass + "\")";
    bool shown = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!shown && std::chrono::steady_clock::now() < deadline) {
      shown = WindowTreeHas(mark);
      if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(shown) << "no window of class \"" << wmClass << "\"";
    s.Signal(SIGTERM);
    s.Finish(std::chrono::seconds(60));
  }
}

}  // namespace
