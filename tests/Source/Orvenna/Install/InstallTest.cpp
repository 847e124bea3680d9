// The main bundle tree installed with `cmake --install` into a private
// DESTDIR: the launchers, valid desktop entries that name the install's own
// prefix, the icons; every installed binary stripped and finding its
// libraries without the build tree; and the installed program starts
// through its launcher.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ProgramProcess.h"
#include "TestEnvironment.h"
#include "media/PlayableTypes.h"

namespace fs = std::filesystem;

namespace {

std::string Quoted(const fs::path& p) { return "'" + p.string() + "'"; }

std::string Output(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    std::array<char, 4096> buf;
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    ::pclose(p);
  }
  return out;
}

bool IsElf(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  char magic[4] = {};
  return in.read(magic, 4) && magic[0] == 0x7f && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F';
}

TEST(Install, BundleTreeLauncherAndDesktopEntryThenTheProgramRuns) {
  if (testenv::BuildDir().empty()) GTEST_SKIP() << "run from the build tree";
  fs::path dest = testenv::MakeTempDir("destdir");
  std::string install = "DESTDIR=" + Quoted(dest) + " cmake --install " + Quoted(testenv::BuildDir()) +
                        " --prefix /opt/dunsellow > " + Quoted(dest / "install.log") + " 2>&1";
  ASSERT_EQ(std::system(install.c_str()), 0) << testenv::ReadFile(dest / "install.log");

  fs::path prefix = dest / "opt/dunsellow";
  fs::path app = prefix / "lib/dunsellow/Dunsellow.app/Contents";
  for (const fs::path& p : {prefix / "bin/dunsellow", prefix / "bin/dunsellow-viewer", prefix / "bin/dunsellow-player",
                            app / "MacOS/Dunsellow", app / "Info.plist",
                            app / "Dunsellow Playvane.app/Contents/MacOS/Dunsellow Playvane",
                            app / "UI/main.aui", app / "UI/options.aui", app / "Resources/Help/en/Introduction.html",
                            app / "Resources/Skin/background.jpg", app / "Resources/MainWndLT.bmp",
                            prefix / "lib/dunsellow/lib/libqel.so", prefix / "share/applications/dunsellow.desktop",
                            prefix / "share/icons/hicolor/scalable/apps/dunsellow.svg",
                            prefix / "share/man/man1/dunsellow.1.gz", prefix / "share/man/man1/dunsellow-viewer.1.gz",
                            prefix / "share/man/man1/dunsellow-player.1.gz",
                            prefix / "share/metainfo/com.talvexa.Dunsellow.metainfo.xml"}) {
    EXPECT_TRUE(fs::exists(p)) << p;
  }
  EXPECT_TRUE((fs::status(prefix / "bin/dunsellow").permissions() & fs::perms::owner_exec) != fs::perms::none);
  std::string desktop = testenv::ReadFile(prefix / "share/applications/dunsellow.desktop");
  EXPECT_NE(desktop.find("Exec=/opt/dunsellow/bin/dunsellow\n"), std::string::npos) << desktop;
  EXPECT_NE(desktop.find("Icon=dunsellow"), std::string::npos);
  std::string viewer = testenv::ReadFile(prefix / "share/dunsellow/applications/dunsellow-viewer.desktop");
  EXPECT_NE(viewer.find("Exec=/opt/dunsellow/bin/dunsellow-viewer %F"), std::string::npos) << viewer;
  EXPECT_NE(viewer.find("MimeType=image/jpeg;"), std::string::npos) << viewer;
  // The player is offered for the movie and sound files it plays.
  std::string player = testenv::ReadFile(prefix / "share/dunsellow/applications/dunsellow-player.desktop");
  EXPECT_NE(player.find("Exec=/opt/dunsellow/bin/dunsellow-player %F\n"), std::string::npos) << player;
  // The MIME types are those of the suite's one list of playable types,
  // every one of them and no other.
  std::set<std::string> listed, offered;
  for (const media::PlayableType& t : media::PlayableTypes()) {
    std::stringstream types(t.mimeTypes);
    for (std::string type; std::getline(types, type, ';');) listed.insert(type);
  }
  const size_t mime = player.find("\nMimeType=");
  ASSERT_NE(mime, std::string::npos) << player;
  std::stringstream line(player.substr(mime + 10, player.find('\n', mime + 1) - mime - 10));
  for (std::string type; std::getline(line, type, ';');) offered.insert(type);
  EXPECT_EQ(offered, listed);
  for (const char* type : {"video/quicktime", "video/mp4", "video/x-matroska", "video/webm", "video/mp2t", "audio/mpeg",
                           "audio/flac", "audio/x-opus+ogg"}) {
    EXPECT_EQ(offered.count(type), 1u) << type;
  }
  std::string autostart = testenv::ReadFile(dest / "etc/xdg/autostart/pressmon.desktop");
  EXPECT_NE(autostart.find("Exec=\"/opt/dunsellow/lib/dunsellow/Pressmon.app/Contents/MacOS/Pressmon\""),
            std::string::npos)
      << autostart;

  // Every desktop entry as the desktop's own checker reads it.
  for (const fs::path& dir :
       {prefix / "share/applications", prefix / "share/dunsellow/applications", dest / "etc/xdg/autostart"}) {
    for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
      if (e.path().extension() != ".desktop") continue;  // the MIME index beside them
      std::string check = Output("desktop-file-validate " + Quoted(e.path()) + " 2>&1; echo status=$?");
      EXPECT_NE(check.find("status=0"), std::string::npos) << e.path() << "\n" << check;
      EXPECT_EQ(check.find("error:"), std::string::npos) << e.path() << "\n" << check;
    }
  }

  // The icon in the sizes desktops ask for, each a PNG of its own size.
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    std::string edge = std::to_string(size);
    fs::path png = prefix / ("share/icons/hicolor/" + edge + "x" + edge + "/apps/dunsellow.png");
    EXPECT_EQ(Output("identify -format '%m %wx%h' " + Quoted(png) + " 2>&1"), "PNG " + edge + "x" + edge) << png;
  }

  // Run paths lead to the installed libraries, never into the build tree.
  const std::string build = fs::canonical(testenv::BuildDir()).string();
  int elves = 0;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(prefix)) {
    if (!e.is_regular_file() || !IsElf(e.path())) continue;
    ++elves;
    std::string dynamic = Output("readelf -d " + Quoted(e.path()) + " 2>/dev/null");
    EXPECT_EQ(dynamic.find(build), std::string::npos) << e.path() << "\n" << dynamic;
    // Every library found, inside the tree or on the system; no debug sections.
    std::string libraries = Output("ldd " + Quoted(e.path()) + " 2>&1");
    EXPECT_EQ(libraries.find("not found"), std::string::npos) << e.path() << "\n" << libraries;
    EXPECT_EQ(libraries.find(build), std::string::npos) << e.path() << "\n" << libraries;
    std::string sections = Output("readelf -S " + Quoted(e.path()) + " 2>/dev/null");
    EXPECT_EQ(sections.find(".debug_info"), std::string::npos) << e.path() << " is not stripped";
  }
  EXPECT_GE(elves, 2);
  std::string programRunPath = Output("readelf -d " + Quoted(app / "MacOS/Dunsellow"));
  EXPECT_NE(programRunPath.find("$ORIGIN/../../../lib"), std::string::npos) << programRunPath;

  // Each command answers --version through its launcher, with the build's version.
  for (const char* command : {"dunsellow", "dunsellow-viewer", "dunsellow-player"}) {
    EXPECT_EQ(Output(Quoted(prefix / "bin" / command) + " --version 2>&1"),
              std::string(command) + " " + EXPECTED_VERSION + "\n");
  }

  // The installed program, through its launcher, headless and alone: no
  // bundle or library path handed in from the build.
  fs::path home = testenv::MakeTempDir("home");
  fs::path runtime = home / "run";
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all);
  fs::path trace = home / "trace.log";
  std::vector<std::string> env{"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / "config").string(),
                               "XDG_DATA_HOME=" + (home / "data").string(), "XDG_RUNTIME_DIR=" + runtime.string(),
                               "QEL_BACKEND=headless", "DUNSELLOW_TRACE=" + trace.string(),
                               "PATH=/usr/bin:/bin", "LANG=C.UTF-8"};
  std::vector<char*> envp;
  for (std::string& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string launcher = (prefix / "bin/dunsellow").string();
  std::vector<char*> argv{launcher.data(), nullptr};
  pid_t pid = -1;
  ASSERT_EQ(::posix_spawn(&pid, launcher.c_str(), nullptr, nullptr, argv.data(), envp.data()), 0);
  bool started = orvtest::WaitForTrace(trace, "started");
  // Killed rather than asked to quit: a program that quits ends every
  // viewer and player of the user, and tests beside this one run theirs.
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(started) << "the installed program did not start";
}

// What a desktop makes of the hidden entries, as GLib (gio) and xdg-utils
// (xdg-mime) read them with the data folders the installed login files
// give: offered for their types, the default only where no other program
// opens the type.
TEST(Install, TheViewerAndPlayerAreOfferedButNeverTakeADefaultFromAnotherProgram) {
  if (testenv::BuildDir().empty()) GTEST_SKIP() << "run from the build tree";
  fs::path dest = testenv::MakeTempDir("destdir");
  std::string install = "DESTDIR=" + Quoted(dest) + " cmake --install " + Quoted(testenv::BuildDir()) +
                        " --prefix /opt/dunsellow > " + Quoted(dest / "install.log") + " 2>&1";
  ASSERT_EQ(std::system(install.c_str()), 0) << testenv::ReadFile(dest / "install.log");
  const fs::path late = dest / "opt/dunsellow/share/dunsellow";
  ASSERT_TRUE(fs::exists(late / "applications/mimeinfo.cache"));
  EXPECT_FALSE(fs::exists(dest / "opt/dunsellow/share/applications/dunsellow-player.desktop"));

  // The login files put the folder after every other one.
  const std::string environment = testenv::ReadFile(dest / "opt/dunsellow/lib/environment.d/60-dunsellow.conf");
  EXPECT_NE(environment.find("\nXDG_DATA_DIRS=${XDG_DATA_DIRS:-/usr/local/share/:/usr/share/}:/opt/dunsellow/share/dunsellow\n"),
            std::string::npos)
      << environment;
  const fs::path profile = dest / "etc/profile.d/dunsellow.sh";
  for (const std::string& before : {std::string(), std::string("/a:/b")}) {
    const std::string dirs =
        Output("env -i " + (before.empty() ? std::string() : "XDG_DATA_DIRS=" + before + " ") + "sh -c '. " +
               profile.string() + "; . " + profile.string() + "; printf %s \"$XDG_DATA_DIRS\"'");
    EXPECT_EQ(dirs, (before.empty() ? std::string("/usr/local/share/:/usr/share/") : before) +
                        ":/opt/dunsellow/share/dunsellow")
        << "once, at the end";
  }

  // A system folder with another player and viewer, or with none. The
  // installed launchers are not where the entries name them (DESTDIR): the
  // copies start /bin/true, which GLib wants to find.
  const fs::path data = testenv::MakeTempDir("data");
  fs::create_directories(data / "late");
  fs::copy(late, data / "late", fs::copy_options::recursive);
  for (const char* entry : {"dunsellow-player.desktop", "dunsellow-viewer.desktop"}) {
    const fs::path file = data / "late/applications" / entry;
    std::string text = testenv::ReadFile(file);
    const size_t exec = text.find("\nExec=");
    ASSERT_NE(exec, std::string::npos);
    text.replace(exec + 6, text.find('\n', exec + 1) - exec - 6, "/bin/true %F");
    testenv::WriteFile(file, text);
  }
  const fs::path system = data / "system", bare = data / "bare";
  fs::create_directories(system / "applications");
  fs::create_directories(bare / "applications");
  testenv::WriteFile(system / "applications/otherplayer.desktop",
                     "[Desktop Entry]\nType=Application\nName=Other Player\nExec=/bin/true %F\n"
                     "MimeType=video/mp4;video/x-matroska;audio/mpeg;\n");
  testenv::WriteFile(system / "applications/otherviewer.desktop",
                     "[Desktop Entry]\nType=Application\nName=Other Viewer\nExec=/bin/true %F\n"
                     "MimeType=image/bmp;image/jpeg;\n");
  for (const fs::path& dir : {system, bare}) {
    ASSERT_EQ(std::system(("update-desktop-database " + Quoted(dir / "applications")).c_str()), 0);
  }
  const fs::path home = testenv::MakeTempDir("home");
  auto ask = [&](const fs::path& systemDir, const std::string& command) {
    return Output("env -i HOME=" + Quoted(home) + " XDG_CONFIG_HOME=" + Quoted(home / "config") +
                  " XDG_DATA_HOME=" + Quoted(home / "data") + " PATH=/usr/bin:/bin XDG_DATA_DIRS=" +
                  Quoted(systemDir.string() + ":" + (data / "late").string()) + " " + command + " 2>&1");
  };
  struct Case {
    const char* type;
    const char* ours;
    const char* other;
  };
  for (const Case& c : {Case{"video/mp4", "dunsellow-player.desktop", "otherplayer.desktop"},
                        Case{"video/x-matroska", "dunsellow-player.desktop", "otherplayer.desktop"},
                        Case{"audio/mpeg", "dunsellow-player.desktop", "otherplayer.desktop"},
                        Case{"image/bmp", "dunsellow-viewer.desktop", "otherviewer.desktop"}}) {
    SCOPED_TRACE(c.type);
    const std::string withOther = ask(system, std::string("gio mime ") + c.type);
    EXPECT_NE(withOther.find(std::string(": ") + c.other + "\n"), std::string::npos) << "the default\n" << withOther;
    EXPECT_NE(withOther.find(std::string("\t") + c.ours + "\n"), std::string::npos) << "offered\n" << withOther;
    EXPECT_EQ(ask(system, std::string("xdg-mime query default ") + c.type), std::string(c.other) + "\n");
    // Alone, the suite's program opens the type.
    const std::string alone = ask(bare, std::string("gio mime ") + c.type);
    EXPECT_NE(alone.find(std::string(": ") + c.ours + "\n"), std::string::npos) << alone;
    EXPECT_EQ(ask(bare, std::string("xdg-mime query default ") + c.type), std::string(c.ours) + "\n");
  }
}

}  // namespace
