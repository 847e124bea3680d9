/*
 * Helpers that run a copy of the staged viewer as a process of its own on a private X server.
 * ViewerCopy gives the viewer its own executable name, and AssetList and WriteTwoColourJpeg write
 * its inputs. RunOnPrivateX builds one sh command line that runs a test script under with-xvfb.sh,
 * bounded by a time limit. Every path or argument put on that command line goes through Quoted, so
 * spaces and quotes in it reach the script unchanged.
 */
#include "StagedSupport.h"

#include <cairo.h>

#include <cstdlib>

#include "PngColours.h"
#include "TestEnvironment.h"
#include "img/ImageFile.h"

namespace fs = std::filesystem;

namespace vistreltest {

namespace {
// Wraps s in single quotes, inside which sh treats no character specially. Each embedded single
// quote becomes '\'' (close, escaped quote, reopen), so it's turns into 'it'\''s'.
std::string Quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}
}  // namespace

fs::path ViewerCopy(const fs::path& dir) {
  fs::path app = dir / "Viewer Under Test.app";
  // Without an overwrite option, fs::copy throws if a file of the copy already exists, so dir must
  // not hold a copy yet.
  fs::copy(testenv::StageDir() / "Dunsellow.app/Contents/Dunsellow Vistrel.app", app, fs::copy_options::recursive);
  // The executable is renamed as well as the bundle, so the running process carries the new name.
  fs::rename(app / "Contents/MacOS/Dunsellow Vistrel", app / "Contents/MacOS/Viewer Under Test");
  return app / "Contents/MacOS/Viewer Under Test";
}

bool HaveXTools() {
  // Gives 0, and so true, only when all four tools are on PATH and python3 can import PIL. All
  // output is discarded.
  return std::system("{ command -v Xvfb && command -v xwininfo && command -v xdotool && command -v import"
                     " && /usr/bin/python3 -c 'import PIL'; } >/dev/null 2>&1") == 0;
}

fs::path AssetList(const fs::path& dir, const std::string& name, const std::vector<fs::path>& files, size_t first) {
  // first must index files, so an empty list is out of range. The first file also appears again
  // among the FilePath entries below.
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SelectedAssetList>\n  <FirstFile>" +
                    files[first].string() + "</FirstFile>\n";
  for (const fs::path& f : files) xml += "  <FilePath>" + f.string() + "</FilePath>\n";
  xml += "</SelectedAssetList>\n";
  testenv::WriteFile(dir / name, xml);
  return dir / name;
}

void WriteTwoColourJpeg(const fs::path& path, int width, int height) {
  img::Bitmap b = img::Bitmap::Create(width, height);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = b.mutable_row(y);
    for (int x = 0; x < width; ++x) {
      // With an odd width the right half gets the extra column: width 5 gives columns 0 and 1 on
      // the left and columns 2 to 4 on the right.
      bool left = x < width / 2;
      row[3 * x + 0] = left ? 0x20 : 0xd0;  // B, G, R
      row[3 * x + 1] = left ? 0x20 : 0x40;
      row[3 * x + 2] = left ? 0xd0 : 0x20;
    }
  }
  img::JpegOptions options;
  options.quality = 92;
  img::SaveJpeg(b, path.string(), options);
}

fs::path HelperDir() { return testenv::SourceDir() / "tests/Source/Vistrel/Staged"; }

int RunOnPrivateX(const fs::path& script, const std::vector<std::string>& args) {
  const int limit = testenv::ScriptLimitSeconds(100);
  // The same limit goes to the script as $LIMIT and to timeout, which wraps the whole run, Xvfb
  // included. with-xvfb.sh gets the screen size and then the command "sh script".
  std::string command = "env QEL_BACKEND=gtk GDK_BACKEND=x11 NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory LIMIT=" +
                        std::to_string(limit) + " timeout " + std::to_string(limit) + " sh " +
                        Quoted((HelperDir() / "with-xvfb.sh").string()) + " 1280x800 sh " + Quoted(script.string());
  for (const std::string& a : args) command += " " + Quoted(a);
  // This is std::system's raw result, which on POSIX is a wait status, so only 0 can be compared
  // directly.
  return std::system(command.c_str());
}

long CountNear(const fs::path& png, int r, int g, int b, int tolerance) {
  return testpng::CountNear(png, r, g, b, tolerance);
}

}  // namespace vistreltest
