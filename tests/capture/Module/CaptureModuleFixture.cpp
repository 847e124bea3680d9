/*
 * A fixture that runs the main program in-process against a synthetic camera and checks it through
 * the plug-in's trace file, its UI elements and the stored property list. SetUp points the trace
 * and device choice at test values through environment variables before Start initialises the app.
 * Commands, clicks and waits pump the loop so that their effects reach the trace. Preference and
 * SeedPreferences read and write the plist outside the app, and TearDown exits the app only if
 * Start succeeded.
 */
#include "CaptureModuleFixture.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <glib.h>

#include "TestEnvironment.h"
#include "media/CaptureDevices.h"
#include "qel/QelHeadless.h"
#include "LoopWait.h"
#include "MediaTools.h"

namespace fs = std::filesystem;

namespace {

std::string PlistFile() {
  return std::string(std::getenv("XDG_CONFIG_HOME")) + "/dunsellow/com.Talvexa.Orvenna.plist";
}

std::string RunCommand(const std::string& command) { return mediatools::RunLine(command); }

}  // namespace

// Canned modal answers from an earlier test are dropped so that they cannot answer this test's
// dialogs.
void CaptureModuleTest::SetUp() {
  qel::headless::ClearModalAnswers();
  trace_ = testenv::MakeTempDir("trace") / "trace.log";
  ::setenv("DUNSELLOW_TRACE", trace_.c_str(), 1);
  ::setenv("DUNSELLOW_BUNDLE", (testenv::StageDir() / "Dunsellow.app").c_str(), 1);
  ::setenv("DUNSELLOW_CAPTURE_DEVICES", "synthetic", 1);
  ::setenv("DUNSELLOW_SYNTHETIC_CAMERA", "bounds=1280x720,fps=30", 1);
  ::unsetenv("DUNSELLOW_SYNTHETIC_MICROPHONE");  // what a test before may have left
}

// Switches to real devices, so it returns true only when the machine lists no video device.
bool CaptureModuleTest::UseNoCamera() {
  ::setenv("DUNSELLOW_CAPTURE_DEVICES", "real", 1);
  return media::ListVideoDevices().empty();
}

bool CaptureModuleTest::WaitFor(const std::function<bool()>& done, int seconds) {
  return testloop::PumpUntil(done, unsigned(seconds));
}

bool CaptureModuleTest::WaitForPicture() {
  return WaitFor([this] { return !Trace("capture first frame").empty(); });
}

fs::path CaptureModuleTest::Photo() {
  // Counts the photo lines before the click, so an unchanged count after pumping means no photo
  // was written. The trailing space in the prefix keeps other lines such as "capture photo failed"
  // from matching.
  const size_t before = Trace("capture photo ").size();
  EXPECT_TRUE(qel::headless::Click(&Frame(), "butn_image"));
  Pump();
  std::vector<std::string> lines = Trace("capture photo ");
  if (lines.size() == before) return {};
  // The path is the rest of the newest line after the prefix.
  return lines.back().substr(std::string("capture photo ").size());
}

void CaptureModuleTest::TearDown() {
  // ExitInstance is skipped when Start's assertion failed before started_ was set.
  if (started_) theApp.ExitInstance();
  qel::headless::ClearModalAnswers();
  ::unsetenv("DUNSELLOW_TRACE");
}

void CaptureModuleTest::Start() {
  ASSERT_EQ(theApp.InitInstance(), 1);
  started_ = true;
  // The fake process table is set before the first pump, so the app sees it from its first idle
  // pass.
  Frame().SetProcessTable(&processes_);
  Pump();
}

void CaptureModuleTest::Pump() { qel::headless::PumpUntilIdle(); }

int32_t CaptureModuleTest::Command(const std::u16string& text) {
  theApp.SetMacCommandLine(text.c_str());
  int32_t result = Frame().GetCommand();
  Pump();
  return result;
}

void CaptureModuleTest::LaunchCapture() {
  // Nothing after the module's name: no command goes to the page with it.
  Command(u"-Capture");
  ASSERT_FALSE(Trace("capture panel ready").empty()) << "the capture module did not start";
}

qel::Element* CaptureModuleTest::Find(const char* name) {
  return Frame().Root() ? Frame().Root()->FindByName(name, true) : nullptr;
}

bool CaptureModuleTest::Shown(const char* name) {
  qel::Element* e = Find(name);
  return e && e->EffectivelyVisible();
}

bool CaptureModuleTest::Enabled(const char* name) {
  qel::Element* e = Find(name);
  return e && e->EffectivelyEnabled();
}

std::string CaptureModuleTest::Preference(const std::string& key) const {
  // Returns the same "null" when there is no plist as json.dumps gives for a missing key.
  if (!fs::exists(PlistFile())) return "null";
  return RunCommand("/usr/bin/python3 -I -c 'import json,plistlib,sys; d=plistlib.load(open(sys.argv[1],\"rb\")); "
             "print(json.dumps(d.get(sys.argv[2])))' '" + PlistFile() + "' '" + key + "'");
}

void CaptureModuleTest::SeedPreferences(const std::string& pythonDict) const {
  fs::create_directories(fs::path(PlistFile()).parent_path());
  RunCommand("/usr/bin/python3 -I -c 'import plistlib,sys; plistlib.dump(" + pythonDict + ", open(sys.argv[1],\"wb\"))' '" +
      PlistFile() + "'");
}

std::vector<std::string> CaptureModuleTest::Trace(const std::string& prefix) const {
  std::vector<std::string> lines;
  std::ifstream in(trace_);
  for (std::string line; std::getline(in, line);) {
    // Keeps lines that start with the prefix. An empty prefix keeps every line, and a missing
    // trace file gives none.
    if (line.rfind(prefix, 0) == 0) lines.push_back(line);
  }
  return lines;
}

fs::path CaptureModuleTest::MediaFolder() const {
  return fs::path(std::getenv("HOME")) / "Documents" / "Document Camera Media";
}

fs::path CaptureModuleTest::NextName(const std::string& stem, const std::string& key, const std::string& ext) const {
  const std::string stored = Preference(key);
  // Starts from the stored counter, or 0. For example, with 3 stored and stem3 and stem4 present,
  // the result is stem5.
  unsigned long n = stored == "null" ? 0 : std::stoul(stored);
  const fs::path folder = MediaFolder() / "Capture";
  while (fs::exists(folder / (stem + std::to_string(n) + ext))) ++n;
  return folder / (stem + std::to_string(n) + ext);
}
