// first_picture_bench [rounds] [warm]: the first picture on screen of three long
// 1080p30 movies (H.264 + AAC, made once by looping ten seconds): a
// 60-minute recording as the capture page leaves it (its samples, then its
// index at the end), the same 60 minutes cut in 7,200 fragments of half a
// second (what a camera writing as it records leaves) and a 2-hour MP4,
// from the player program started with each; and from the main program
// started on its edit page with the 60-minute recording alone in a fresh
// media folder (the album making its thumbnail meanwhile, as after a
// recording), beside mpv, from memory (the file in the page cache) and
// from the disk (the page cache dropped before each start, which takes
// root; "warm" leaves it out), the programs taking turns in the same run. Besides the time, the
// processor time the program's whole tree of processes spent by then (its
// reading program and reading processes too).
// A picture is on screen once the middle of the program's window shows the
// movie's colours, polled on a private X server. mpv is installed from
// Debian's packages (scripts/install-deps --bench) when it is missing.
// Prints medians and their ratio; asserts nothing.
// Before Xlib, whose macros clash with the test framework it includes.
#include "PrivateDisplay.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "BenchTiming.h"
#include "PrivateHome.h"
#include "TreeAccounting.h"

namespace fs = std::filesystem;
using bench::Clock;

namespace {

// Ten seconds of 1080p30 H.264 + AAC, looped into `name` by `how`.
fs::path Movie(const char* name, int loops, const std::string& how) {
  const fs::path dir = DUNSELLOW_BENCH_DATA;
  fs::create_directories(dir);
  const fs::path out = dir / name;
  if (fs::exists(out)) return out;
  const fs::path ten = dir / "player-1080p30-10s-gop15.mp4";
  const std::string make =
      "( [ -f '" + ten.string() + "' ] || ffmpeg -nostdin -v error -y -f lavfi -i "
      "testsrc2=size=1920x1080:rate=30:duration=10 -f lavfi -i sine=frequency=440:sample_rate=48000:duration=10 "
      "-c:v libx264 -preset veryfast -crf 28 -g 15 -pix_fmt yuv420p -c:a aac -b:a 128k '" + ten.string() + "' ) && "
      "ffmpeg -nostdin -v error -y -stream_loop " + std::to_string(loops - 1) + " -i '" + ten.string() +
      "' -c copy " + how + " '" + out.string() + "'";
  if (std::system(make.c_str()) != 0) return {};
  return out;
}

// The top-level window of process `pid` that is on screen, or 0.
Window WindowOf(Display* x, pid_t pid) {
  const Atom pidAtom = XInternAtom(x, "_NET_WM_PID", True);
  if (pidAtom == None) return 0;
  Window root = DefaultRootWindow(x), parent = 0, *children = nullptr;
  unsigned n = 0;
  Window found = 0;
  if (!XQueryTree(x, root, &root, &parent, &children, &n)) return 0;
  for (unsigned i = 0; i < n && !found; ++i) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(x, children[i], &a) || a.map_state != IsViewable || a.width < 64 || a.height < 64) continue;
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(x, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data) ==
            Success &&
        data && items == 1 && pid_t(*reinterpret_cast<unsigned long*>(data)) == pid)
      found = children[i];
    if (data) XFree(data);
  }
  if (children) XFree(children);
  return found;
}

// The middle of the window shows a picture: many colours in its middle
// square (a window still empty, or saying that it opens, shows a few).
bool ShowsAPicture(Display* x, Window w) {
  XWindowAttributes a{};
  if (!XGetWindowAttributes(x, w, &a) || a.map_state != IsViewable) return false;
  const int side = 64;
  XImage* image = XGetImage(x, w, a.width / 2 - side / 2, a.height / 2 - side / 2, side, side, AllPlanes, ZPixmap);
  if (!image) return false;
  std::set<unsigned long> colours;
  for (int y = 0; y < side; y += 2)
    for (int px = 0; px < side; px += 2) colours.insert(XGetPixel(image, px, y));
  XDestroyImage(image);
  return colours.size() > 24;
}

// The editor's movie area (two thirds across the main window, two fifths
// down) shows the movie: its middle holds one of the movie's bright colours,
// where it was black, or grey with the note that the movie opens. Flat bars
// there, at the area's size, are few colours.
bool EditorShowsAPicture(Display* x, Window w) {
  XWindowAttributes a{};
  if (!XGetWindowAttributes(x, w, &a) || a.map_state != IsViewable) return false;
  const int side = 64;
  XImage* image = XGetImage(x, w, a.width * 2 / 3 - side / 2, a.height * 2 / 5 - side / 2, side, side, AllPlanes,
                            ZPixmap);
  if (!image) return false;
  bool bright = false;
  for (int y = 0; y < side && !bright; y += 2)
    for (int px = 0; px < side && !bright; px += 2) {
      const unsigned long p = XGetPixel(image, px, y);
      const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
      bright = std::max({r, g, b}) - std::min({r, g, b}) > 128;
    }
  XDestroyImage(image);
  return bright;
}

// Starts `args`; ms until its window shows a picture (-1: none within a
// minute), and the processor seconds its tree spent by then; then ends it.
struct Shown {
  double ms = -1, seconds = 0;
};
Shown FirstPicture(Display* x, std::vector<std::string> args, const std::vector<std::string>& env,
                   bool (*shows)(Display*, Window) = &ShowsAPicture) {
  const auto start = Clock::now();
  const pid_t pid = StartWith(std::move(args), env);
  if (pid < 0) return {};
  Shown shown;
  Window w = 0;
  while (bench::Ms(Clock::now() - start) < 60000) {
    if (!w) w = WindowOf(x, pid);
    if (w && shows(x, w)) {
      shown.ms = bench::Ms(Clock::now() - start);
      shown.seconds = bench::TreeSeconds(pid);
      break;
    }
    if (waitpid(pid, nullptr, WNOHANG) == pid) return {};
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  kill(pid, SIGTERM);
  for (int i = 0; i < 250 && waitpid(pid, nullptr, WNOHANG) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return shown;
}

// A fresh home for the main program beside the movie, the movie in its
// media folder's Capture folder (linked: the same file).
PrivateHome EditorHome(const fs::path& movie) {
  PrivateHome place = MakePrivateHome("editor", movie.parent_path().string());
  if (place.home.empty()) return place;
  const fs::path capture = fs::path(place.home) / "Documents" / "Document Camera Media" / "Capture";
  std::error_code ec;
  fs::create_directories(capture, ec);
  fs::create_hard_link(movie, capture / movie.filename(), ec);
  if (ec) fs::create_symlink(movie, capture / movie.filename(), ec);
  if (ec) place.home.clear();
  return place;
}

// The whole file read, so that it lies in the page cache.
void ReadWhole(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<char> buffer(size_t(8) << 20);
  while (in.read(buffer.data(), std::streamsize(buffer.size())) || in.gcount() > 0) {
  }
}

bool DropPageCache() {
  ::sync();
  std::ofstream drop("/proc/sys/vm/drop_caches");
  drop << "3\n";
  drop.flush();
  return bool(drop);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const struct {
    fs::path file;
    const char* what;
    bool editor;
  } movies[] = {
      {Movie("player-1080p30-recording-60min.mov", 360, ""), "60-minute recording (index at its end)", true},
      {Movie("player-1080p30-fragmented-60min.mov", 360,
             "-movflags +frag_keyframe+empty_moov+default_base_moof -frag_duration 500000"),
       "60-minute fragmented MP4 (7200 fragments)", false},
      {Movie("player-1080p30-2h.mp4", 720, ""), "2-hour MP4", false},
  };
  for (const auto& m : movies)
    if (m.file.empty()) {
      std::fprintf(stderr, "first_picture_bench: ffmpeg could not make the movies\n");
      return 1;
    }
  if (std::system("command -v mpv >/dev/null 2>&1") != 0 &&
      std::system("bash '" DUNSELLOW_SOURCE_DIR "/scripts/install-deps' --bench >/dev/null 2>&1") != 0)
    std::printf("mpv could not be installed: measured alone\n");
  const bool haveMpv = std::system("command -v mpv >/dev/null 2>&1") == 0;
  if (!testenv::StartPrivateDisplay()) {
    std::fprintf(stderr, "first_picture_bench: no X server (Xvfb)\n");
    return 1;
  }
  Display* x = XOpenDisplay(nullptr);
  if (!x) return 1;
  const PrivateHome place = MakePrivateHome("first-picture");
  if (place.home.empty()) return 1;
  const std::string& home = place.home;
  const std::vector<std::string>& env = place.env;
  double load[3] = {0, 0, 0};
  getloadavg(load, 3);
  std::printf("first_picture_bench: %d rounds; load %.2f\n", rounds, load[0]);
  const bool warmOnly = argc > 2 && std::string(argv[2]) == "warm";
  const bool disk = !warmOnly && DropPageCache();
  if (!disk && !warmOnly) std::printf("  the page cache cannot be dropped (not root): from the disk not measured\n");
  const std::vector<std::string> editor = {DUNSELLOW_PROGRAM, "--cmdl=-Edit/Open"};
  struct Figures {
    std::vector<double> ours, mpv, editor, oursCpu, mpvCpu, editorCpu;
  };
  for (const auto& movie : movies) {
    const fs::path& file = movie.file;
    const std::vector<std::string> ours = {PLAYVANE_PROGRAM, file.string()};
    const std::vector<std::string> mpv = {"mpv", "--no-config", "--really-quiet", "--vo=x11", "--ao=null",
                                          "--geometry=1280x720", file.string()};
    Figures memory, fromDisk;
    for (int r = 0; r < rounds; ++r) {
      for (const bool cold : {false, true}) {
        if (cold && !disk) continue;
        Figures& f = cold ? fromDisk : memory;
        // Taking turns: which goes first changes every round.
        for (int k = 0; k < 3; ++k) {
          const int turn = (k + r) % 3;  // the player, mpv, the editor
          if ((turn == 1 && !haveMpv) || (turn == 2 && !movie.editor)) continue;
          if (cold) DropPageCache();
          else ReadWhole(file);
          if (turn == 2) {
            const PrivateHome edit = EditorHome(file);
            const Shown shown = edit.home.empty() ? Shown{} : FirstPicture(x, editor, edit.env, &EditorShowsAPicture);
            if (shown.ms >= 0) f.editor.push_back(shown.ms), f.editorCpu.push_back(shown.seconds);
            if (!edit.home.empty()) fs::remove_all(edit.home);
            continue;
          }
          const Shown shown = FirstPicture(x, turn == 0 ? ours : mpv, env);
          if (shown.ms < 0) continue;
          (turn == 0 ? f.ours : f.mpv).push_back(shown.ms);
          (turn == 0 ? f.oursCpu : f.mpvCpu).push_back(shown.seconds);
        }
      }
    }
    auto say = [&](const char* where, const Figures& f) {
      const bench::Spread o = bench::SpreadOf(f.ours), m = bench::SpreadOf(f.mpv);
      const double oc = bench::SpreadOf(f.oursCpu).median, mc = bench::SpreadOf(f.mpvCpu).median;
      std::printf("  %-11s player %6.0f ms (%.0f .. %.0f), processor %.2f s", where, o.median, o.min, o.max, oc);
      if (!f.mpv.empty())
        std::printf("; mpv %6.0f ms (%.0f .. %.0f), %.2f s; player / mpv %.2f, processor %.2f", m.median, m.min,
                    m.max, mc, o.median / m.median, mc > 0 ? oc / mc : 0.0);
      std::printf("\n");
      if (f.editor.empty()) return;
      const bench::Spread e = bench::SpreadOf(f.editor);
      const double ec = bench::SpreadOf(f.editorCpu).median;
      std::printf("  %-11s editor %6.0f ms (%.0f .. %.0f), processor %.2f s", "", e.median, e.min, e.max, ec);
      if (!f.mpv.empty())
        std::printf("; editor / mpv %.2f, processor %.2f", e.median / m.median, mc > 0 ? ec / mc : 0.0);
      std::printf("\n");
    };
    std::printf("%s: %s (%.0f MB), start to first picture on screen, median (least .. most):\n", movie.what,
                file.filename().c_str(), double(fs::file_size(file)) / 1e6);
    say("from memory", memory);
    if (disk) say("from disk", fromDisk);
  }
  std::printf("  differs: mpv shows the picture alone; ours opens its window at once and shows the picture in it\n");
  XCloseDisplay(x);
  fs::remove_all(home);
  return 0;
}
