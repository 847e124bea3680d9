// The sanitizers' suppression files hide only the libraries' own
// hand-overs and one-time set-ups: every race and leak of our code around
// those libraries (RacingProbe.cpp) is still reported with them.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "MediaTools.h"

namespace {

std::vector<std::string> Cases(bool leaks) {
  std::istringstream lines(mediatools::Run(std::string(RACING_PROBE) + " --list"));
  std::vector<std::string> out;
  for (std::string line; std::getline(lines, line);)
    if ((line.rfind("leak-", 0) == 0) == leaks) out.push_back(line);
  return out;
}

// Runs one case under the suppression file; what the sanitizer said.
std::string RunCase(const std::string& options, const std::string& name) {
  return mediatools::Run("G_SLICE=always-malloc " + options + " " + RACING_PROBE + " " + name + " 2>&1");
}

// Each case is built only into the sanitizer build it is for.
#ifdef PROBE_TSAN
TEST(Suppressions, EveryRaceOfOursAroundTheLibrariesIsReported) {
  const std::string options = std::string("TSAN_OPTIONS=suppressions=") + SUPPRESSIONS_DIR +
                              "/tsan.supp:print_suppressions=0:halt_on_error=1";
  const std::vector<std::string> cases = Cases(false);
  ASSERT_FALSE(cases.empty());
  for (const std::string& name : cases) {
    const std::string said = RunCase(options, name);
    EXPECT_NE(said.find("WARNING: ThreadSanitizer: data race"), std::string::npos) << name << " was not reported:\n"
                                                                                   << said;
  }
}
#endif

#ifdef PROBE_ASAN
TEST(Suppressions, EveryLeakOfOursThroughTheLibrariesIsReported) {
  const std::string options = std::string("ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=") +
                              SUPPRESSIONS_DIR + "/lsan.supp:print_suppressions=0";
  const std::vector<std::string> cases = Cases(true);
  ASSERT_FALSE(cases.empty());
  for (const std::string& name : cases) {
    const std::string said = RunCase(options, name);
    EXPECT_NE(said.find("ERROR: LeakSanitizer: detected memory leaks"), std::string::npos)
        << name << " was not reported:\n"
        << said;
  }
}

// GLib drops its first quark table on purpose when the quarks outgrow it;
// the toolkit's library keeps that one block from being reported, and only
// that one: a block of ours of the same size is still a leak.
TEST(Suppressions, GLibsFirstQuarkTableIsKeptAndOursOfItsSizeIsALeak) {
  const std::string options = std::string("ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=") +
                              SUPPRESSIONS_DIR + "/lsan.supp:print_suppressions=0 ";
  const std::string quarks = mediatools::Run(options + QUARK_PROBE + " 2>&1");
  EXPECT_NE(quarks.find("quarks"), std::string::npos) << quarks;
  EXPECT_EQ(quarks.find("LeakSanitizer"), std::string::npos) << quarks;
  const std::string ours = mediatools::Run(options + QUARK_PROBE + " leak-table-sized 2>&1");
  EXPECT_NE(ours.find("ERROR: LeakSanitizer: detected memory leaks"), std::string::npos) << ours;
}
#endif

}  // namespace
