/*
 * Drives the main program in-process for the edit-module tests, through its headless backend.
 * SetUp points the program's trace log and bundle at test locations through environment variables
 * and makes the media folder; UseBundleTree can then swap in a private bundle, and Start
 * initialises the application. Command, Find, Album and PressItem feed input to the main frame or
 * read its element tree, pumping the event loop so effects settle first. The Make helpers write
 * media-folder files, each dated after the last. Trace, Preference and Trashed read the program's
 * results back from disk, and TearDown exits the application only if Start succeeded.
 */
#include "EditModuleFixture.h"

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>

#include "LoopWait.h"
#include "TestEnvironment.h"
#include "ThumbData.h"
#include "img/Bitmap.h"
#include "img/ImageFile.h"
#include "media/MovieWriter.h"
#include "os/CommandLineClient.h"
#include "qel/QelHeadless.h"
#include "qel/QelElementLayers.h"
#include "qel/QelInput.h"
#include "qel/QelWideText.h"
#include "MediaTools.h"

namespace fs = std::filesystem;

std::string RunCommand(const std::string& command) { return mediatools::RunLine(command); }

namespace {

// The file system's clock moves in ticks of a few milliseconds: files
// written within one tick have the same dates. Waits until a new file gets a
// later date than `path`, so that files written one after the other order
// as written.
void WaitForNextTick(const fs::path& path) {
  struct stat written {};
  // If the written file cannot be stat'ed, returns at once without waiting.
  if (::stat(path.c_str(), &written) != 0) return;
  // Two levels up from a media-folder file, so the probe sits outside the folder the album lists.
  const fs::path probe = path.parent_path().parent_path() / ".tick";
  // Bounded: if the date never changes, it gives up silently after 100000 writes.
  for (int i = 0; i < 100000; ++i) {
    testenv::WriteFile(probe, "t");
    struct stat now {};
    ::stat(probe.c_str(), &now);
    // Compares status-change times to the nanosecond; the first differing stamp ends the wait.
    if (now.st_ctim.tv_sec != written.st_ctim.tv_sec || now.st_ctim.tv_nsec != written.st_ctim.tv_nsec) break;
  }
  fs::remove(probe);
}

}  // namespace

void EditModuleTest::SetUp() {
  // Drops modal answers a previous test may have left queued.
  qel::headless::ClearModalAnswers();
  // A fresh log per test; Trace reads the lines the program appends here.
  trace_ = testenv::MakeTempDir("trace") / "trace.log";
  ::setenv("DUNSELLOW_TRACE", trace_.c_str(), 1);
  ::setenv("DUNSELLOW_BUNDLE", (testenv::StageDir() / "Dunsellow.app").c_str(), 1);
  // Made before Start so the Make helpers can write files ahead of the program's first scan.
  fs::create_directories(MediaFolder());
}

void EditModuleTest::TearDown() {
  // Edits a test left open are dropped when the program ends.
  qel::headless::ClearModalAnswers();
  // Queued before ExitInstance so a question asked on exit gets "No".
  qel::headless::AnswerNextModal("butn_No");
  // started_ is set only after InitInstance succeeded, so a failed Start skips the exit.
  if (started_) theApp.ExitInstance();
  // Restores the default spawning that UseBundleTree replaced.
  plat::SetSpawnFunction(nullptr);
  qel::headless::ClearModalAnswers();
  ::unsetenv("DUNSELLOW_TRACE");
}

void EditModuleTest::UseBundleTree(unsigned helpers) {
  const fs::path real = testenv::StageDir() / "Dunsellow.app" / "Contents";
  const fs::path root = testenv::MakeTempDir("bundle") / "Dunsellow.app";
  const fs::path contents = root / "Contents";
  fs::create_directories(contents);
  for (const auto& entry : fs::directory_iterator(real)) {
    const std::string name = entry.path().filename().string();
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".app") == 0) continue;
    // The e-mail and print bundles have tests of their own; here they are missing.
    if (name == "ZylEmail.bundle" || name == "Printwell.bundle") continue;
    fs::create_directory_symlink(entry.path(), contents / name);
  }
  // Builds a minimal app: an Info.plist giving the identifier and executable name, and a script
  // that exits 0.
  auto standIn = [&](const char* name, const char* identifier) {
    const fs::path app = contents / name / "Contents";
    fs::create_directories(app / "MacOS");
    testenv::WriteFile(app / "Info.plist",
                       std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                                   "<key>CFBundleIdentifier</key><string>") +
                           identifier + "</string><key>CFBundleExecutable</key><string>stand-in</string>"
                                        "</dict></plist>\n");
    testenv::WriteFile(app / "MacOS" / "stand-in", "#!/bin/sh\nexit 0\n");
    // owner_all makes the script executable.
    fs::permissions(app / "MacOS" / "stand-in", fs::perms::owner_all);
  };
  if (helpers & kViewer) standIn("Dunsellow Vistrel.app", "com.talvexa.VistrelExe");
  if (helpers & kPlayer) standIn("Dunsellow Playvane.app", "com.Talvexa.PlayvaneEXE");
  ::setenv("DUNSELLOW_BUNDLE", root.c_str(), 1);
  // Records argv and reports success without running anything.
  plat::SetSpawnFunction([this](const std::vector<std::string>& argv, const std::vector<std::string>&) {
    spawned_.push_back(argv);
    return true;
  });
}

void EditModuleTest::Start() {
  // ASSERT_EQ returns from Start alone, leaving started_ false for TearDown.
  ASSERT_EQ(theApp.InitInstance(), 1);
  started_ = true;
  Frame().SetProcessTable(&processes_);
  Pump();
}

void EditModuleTest::Pump() { qel::headless::PumpUntilIdle(); }

int32_t EditModuleTest::Command(const std::u16string& text) {
  // GetCommand reads the command line just set; Pump lets its effects finish before returning.
  theApp.SetMacCommandLine(text.c_str());
  int32_t result = Frame().GetCommand();
  Pump();
  return result;
}

void EditModuleTest::LaunchEdit() {
  Command(u"-Edit/Open");
  // Passes only if some trace line begins with "edit panel ready".
  ASSERT_FALSE(Trace("edit panel ready").empty()) << "the edit module did not start";
}

qel::Element* EditModuleTest::Find(const char* name) {
  // Null before the frame has a root; the search is recursive.
  return Frame().Root() ? Frame().Root()->FindByName(name, true) : nullptr;
}

bool EditModuleTest::Shown(const char* name) {
  qel::Element* e = Find(name);
  return e && e->EffectivelyVisible();
}

bool EditModuleTest::Enabled(const char* name) {
  qel::Element* e = Find(name);
  return e && e->EffectivelyEnabled();
}

qel::Album* EditModuleTest::Album() {
  // The first of the three albums that is visible wins.
  for (const char* name : {"albumtable", "albumtable1", "albumtable2"}) {
    auto* album = dynamic_cast<qel::Album*>(Find(name));
    if (album && album->Visible()) return album;
  }
  return nullptr;
}

std::vector<std::string> EditModuleTest::AlbumNames() {
  std::vector<std::string> names;
  qel::Album* album = Album();
  if (!album) return names;
  for (int32_t i = 0; i < album->Count(); ++i) {
    const auto* record = static_cast<const _THUMBDATA*>(album->Data(i));
    // A missing record becomes "?", so the list keeps one entry per item and Current's index still
    // lines up.
    names.push_back(record ? fs::path(QelToUTF8(record->path)).filename().string() : "?");
  }
  return names;
}

std::string EditModuleTest::Current() {
  qel::Album* album = Album();
  // Empty string when no album is shown or none is current.
  if (!album || album->Current() < 0) return {};
  std::vector<std::string> names = AlbumNames();
  return names[size_t(album->Current())];
}

bool EditModuleTest::WaitForThumbnails() {
  // 3000 rounds with a 10 ms sleep each give about 30 seconds plus pumping time.
  for (int round = 0; round < 3000; ++round) {
    Pump();
    qel::Album* album = Album();
    if (!album) return false;
    bool done = true;
    for (int32_t i = 0; i < album->Count() && done; ++i) {
      qel::Element* item = album->ItemPanel(i);
      // Items without a panel are not checked.
      if (!item) continue;
      qel::Element* view = item->FindByName("view_ThumbImage", true);
      qel::ElementLayers* layers = view ? view->Layers(false) : nullptr;
      qel::Element* missing = item->FindByName("view_ThumbMissing", true);
      // An item is done when its view exists and either its layer has a surface or the missing
      // placeholder is visible.
      done = view && ((layers && layers->Layer()->Surface()) || (missing && missing->Visible()));
    }
    if (done) return true;
    ::usleep(10000);  // the thumbnail thread works meanwhile
  }
  return false;
}

bool EditModuleTest::MovieOpened() {
  // The page says so while the open runs; the movie area's controls come on
  // with the movie.
  const bool over = testloop::PumpUntil([this] { return !Shown("view_Opening"); });
  Pump();
  return over;
}

bool EditModuleTest::PressItem(int32_t index, int button, qel::PointerInput::Kind kind) {
  qel::Album* album = Album();
  if (!album) return false;
  // Scrolling and syncing first make the item's panel exist with current bounds.
  album->ScrollToItem(index);
  album->SyncNow();
  qel::Element* item = album->ItemPanel(index);
  if (!item) return false;
  SRect32 r = item->Bounds();
  qel::PointerInput in;
  in.kind = kind;
  in.button = button;
  // The centre, e.g. left 0 and right 100 give x 50.
  in.at = POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};

  qel::input::Pointer(&Frame(), in);
  // kDown is followed by a matching kUp to make a click; other kinds are sent once.
  if (kind == qel::PointerInput::kDown) {
    in.kind = qel::PointerInput::kUp;
    qel::input::Pointer(&Frame(), in);
  }
  Pump();
  return true;
}

fs::path EditModuleTest::MediaFolder() const {
  return fs::path(std::getenv("HOME")) / "Documents" / "Document Camera Media" / "Capture";
}

fs::path EditModuleTest::MakePhoto(const std::string& name, uint8_t blue, uint8_t green, uint8_t red, int width,
                                   int height) {
  img::Bitmap bitmap = img::Bitmap::Create(width, height);
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = bitmap.mutable_row(y);
    for (int32_t x = 0; x < width; ++x) {
      // Three bytes per pixel in blue, green, red order.
      row[3 * x] = blue;
      row[3 * x + 1] = green;
      row[3 * x + 2] = red;
    }
  }
  fs::path path = MediaFolder() / name;
  // EXPECT, not ASSERT: a failed save is reported and the path is still returned.
  EXPECT_TRUE(img::SaveJpeg(bitmap, path.string(), img::JpegOptions{}) == img::Status::kOk) << path;
  WaitForNextTick(path);
  return path;
}

fs::path EditModuleTest::MakeMovie(const std::string& name) {
  fs::path path = MediaFolder() / name;
  media::MovieWriterSettings s;
  s.path = path.string();
  s.size = {64, 48};
  s.fps = 10;
  s.videoType = media::FourCC('p', 'n', 'g', ' ');
  s.sound = true;
  // 44100 Hz, 2 channels, 16 bits: 176400 bytes per second.
  s.soundInput = {44100, 2, 16};
  media::MovieWriter writer;
  EXPECT_EQ(writer.Open(s), 0);
  std::vector<uint8_t> argb(64 * 48 * 4, 128);
  // 20 frames at 10 fps give two seconds of grey (every byte 128), with a row stride of 64 × 4 =
  // 256 bytes.
  for (int n = 0; n < 20; ++n) EXPECT_EQ(writer.WriteVideo(argb.data(), 64, 48, 64 * 4), 0);
  // 176400 × 2 bytes: two seconds of sound, matching the video.
  std::vector<uint8_t> silence(176400 * 2);
  EXPECT_EQ(writer.WriteSound(silence.data(), silence.size()), 0);
  EXPECT_EQ(writer.Finish(), 0);
  WaitForNextTick(path);
  return path;
}

std::vector<std::string> EditModuleTest::Trace(const std::string& prefix) const {
  std::vector<std::string> lines;
  // A missing log reads as no lines.
  std::ifstream in(trace_);
  for (std::string line; std::getline(in, line);) {
    // rfind at position 0 tests for a prefix; the empty default matches every line.
    if (line.rfind(prefix, 0) == 0) lines.push_back(line);
  }
  return lines;
}

std::string EditModuleTest::Preference(const std::string& key) const {
  fs::path plist = fs::path(std::getenv("XDG_CONFIG_HOME")) / "dunsellow" / "com.Talvexa.Orvenna.plist";
  // "null" is also what the script prints for a missing key, so both cases read the same.
  if (!fs::exists(plist)) return "null";
  // json.dumps prints strings quoted; -I runs Python isolated from the user's environment and site
  // packages.
  return RunCommand("/usr/bin/python3 -I -c 'import json,plistlib,sys; d=plistlib.load(open(sys.argv[1],\"rb\")); "
                    "print(json.dumps(d.get(sys.argv[2])))' '" + plist.string() + "' '" + key + "'");
}

std::vector<std::string> EditModuleTest::Trashed() const {
  std::vector<std::string> names;
  fs::path files = fs::path(std::getenv("XDG_DATA_HOME")) / "Trash" / "files";
  // The error_code overload makes a missing Trash folder give an empty list instead of throwing.
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(files, ec)) names.push_back(entry.path().filename().string());
  // Sorted, so tests can compare against a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

fs::path EditModuleTest::MakeFile(const std::string& name, const std::string& bytes) {
  fs::path path = MediaFolder() / name;
  testenv::WriteFile(path, bytes);
  // Like the other Make helpers, waits so the next file gets a later date.
  WaitForNextTick(path);
  return path;
}
