// player_bench [seconds]: a 1080p30 H.264 movie with AAC sound (what cameras
// and phones write; made once with ffmpeg) played three ways, each against
// an anchor doing the same work on the same file in the same run:
//   open to first picture, in process: against ffmpeg decoding the first
//     picture to nothing;
//   playing, in process, pictures painted into a 1280 x 720 video element:
//     CPU per second against ffmpeg -re decoding picture and sound at the
//     movie's pace to nothing;
//   the player program itself on a private X server with silent sound:
//     CPU per second and peak memory against mpv --vo=x11 --ao=null with
//     its window the size of our picture area (when mpv is installed).
// Every figure counts the program's whole tree of processes: the reading
// program and the reading process of the file too (memory shared between
// them counted once).
// Prints the figures and one line each on what differs; asserts nothing.
#include <cairo.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "BenchTiming.h"
#include "PrivateHome.h"
#include "TreeAccounting.h"
#include "PrivateDisplay.h"
#include "media/Player.h"
#include "qel/QelVideo.h"

namespace fs = std::filesystem;
using bench::Clock;

namespace {

fs::path Movie(int seconds) {
  fs::path dir = DUNSELLOW_BENCH_DATA;
  fs::create_directories(dir);
  fs::path out = dir / ("player-1080p30-h264-aac-" + std::to_string(seconds) + "s.mov");
  if (fs::exists(out)) return out;
  const std::string s = std::to_string(seconds);
  const std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=30:duration=" + s +
                              " -f lavfi -i sine=frequency=440:sample_rate=48000:duration=" + s +
                              " -c:v libx264 -preset fast -crf 20 -pix_fmt yuv420p -c:a aac -b:a 160k '" +
                              out.string() + "'";
  if (std::system(command.c_str()) != 0) return {};
  return out;
}

struct Run {
  double wall = 0, cpu = 0, peakMb = 0;
  bool ok = false;
};

// Starts a program; with `stopAfter` > 0 it is sent SIGTERM after that many
// seconds (a player that stays open at the end), else it runs to its end.
// Its wall time, and its tree's processor time and peak memory, sampled
// every 50 ms as it runs (a program reaped here with its own accounting,
// when that says more).
Run RunProgram(std::vector<std::string> args, const std::vector<std::string>& env, double stopAfter,
               const std::function<void(pid_t)>& whileUp = {}) {
  Run r;
  const auto start = Clock::now();
  pid_t pid = StartWith(std::move(args), env);
  if (pid < 0) return r;
  std::atomic<bool> done{false};
  std::atomic<double> seconds{0}, peak{0};
  std::thread sampler([&] {
    while (!done) {
      seconds = std::max(seconds.load(), bench::TreeSeconds(pid));
      peak = std::max(peak.load(), bench::TreeMb(pid));
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  if (whileUp) whileUp(pid);
  int status = 0;
  rusage u{};
  // A program that ends on its own before the time (mpv at the movie's end)
  // is reaped here, with its accounting.
  pid_t ended = 0;
  if (stopAfter > 0) {
    while (bench::Ms(Clock::now() - start) < stopAfter * 1000.0 && (ended = wait4(pid, &status, WNOHANG, &u)) == 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (ended == 0) {
      seconds = std::max(seconds.load(), bench::TreeSeconds(pid));
      kill(pid, SIGTERM);
    }
  }
  if (ended != pid && wait4(pid, &status, 0, &u) != pid) {
    done = true;
    sampler.join();
    return r;
  }
  done = true;
  sampler.join();
  r.wall = bench::Ms(Clock::now() - start) / 1000.0;
  r.cpu = std::max(seconds.load(), double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
                                       double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6);
  r.peakMb = peak;
  r.ok = WIFEXITED(status) || (stopAfter > 0 && WIFSIGNALED(status));
  return r;
}

std::string Line(const char* command) {
  std::string out;
  if (FILE* p = popen(command, "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  return out;
}

// Open to first picture and playing, in process, each beside ffmpeg.
bool InProcess(const fs::path& file) {
  // The window's video element at 1280 x 720, painted as the window paints it.
  qel::Element* e = qel::CreateElement(qel::kVideoClass, "view_Video");
  auto* view = dynamic_cast<qel::VideoElement*>(e);
  view->SetFrameSize(SIZE{1280, 720});
  view->LayoutNow();
  cairo_surface_t* window = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1280, 720);
  cairo_t* cr = cairo_create(window);
  // As the player's window does: pictures made at their size on screen, in
  // the screen's order, and handed to the view without a copy.
  const SIZE place = view->PictureSize().cx > 0 ? view->PictureSize() : SIZE{1280, 720};
  auto present = [&](media::Frame& f) {
    if (f.order == media::PixelOrder::kNative)
      view->ShowNativeFrame(f.pixels, f.width, f.height, f.rowBytes, f.timeUs);
    else
      view->ShowFrame(f.pixels.data(), f.width, f.height, f.rowBytes, f.timeUs);
    view->PaintOver(cr);
    cairo_surface_flush(window);
  };
  auto prepare = [&](media::Player& player) {
    player.SetPictureForm(media::Size{place.cx, place.cy}, media::PixelOrder::kNative);
  };

  // Opening to the first picture shown.
  std::vector<double> open, ffOpen;
  for (int i = 0; i < 7; ++i) {
    const auto start = Clock::now();
    {
      media::Player player;
      media::Frame frame;
      prepare(player);
      if (player.Open(file.string()) != 0 || !player.TakeFrame(frame)) return false;
      present(frame);
      open.push_back(bench::Ms(Clock::now() - start));
    }
    Run ff = RunProgram({"ffmpeg", "-nostdin", "-v", "error", "-i", file.string(), "-frames:v", "1", "-f", "null", "-"},
                        {}, 0);
    if (ff.ok) ffOpen.push_back(ff.wall * 1000.0);
  }
  std::printf("open to first picture: ours %.1f ms, ffmpeg -frames:v 1 to null %.1f ms (start to end); ratio %.2f\n",
              bench::Median(open), bench::Median(ffOpen), bench::Median(open) / bench::Median(ffOpen));
  std::printf("  differs: ffmpeg starts a process and shows nothing; ours converts and paints the picture\n");

  // Playing the whole movie in process: CPU and the picture against the clock.
  {
    media::Player player;
    prepare(player);
    if (player.Open(file.string()) != 0) return false;
    media::Frame frame;
    size_t shown = 0;
    std::vector<double> offsets;
    int64_t worst = 0, late = 0;
    // This process and its reading process.
    const double cpu0 = bench::TreeSeconds(::getpid());
    const auto start = Clock::now();
    player.Play();
    while (player.State() == media::PlayState::Playing) {
      if (player.TakeFrame(frame)) {
        present(frame);
        ++shown;
        const int64_t offsetUs = player.PositionMs() * 1000 - frame.timeUs;
        offsets.push_back(double(offsetUs) / 1000.0);
        worst = std::max<int64_t>(worst, std::llabs(offsetUs));
        if (offsetUs > 1000000 / 30 || offsetUs < 0) ++late;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const double wall = bench::Ms(Clock::now() - start) / 1000.0;
    const double cpu = bench::TreeSeconds(::getpid()) - cpu0;
    Run fm = RunProgram({"ffmpeg", "-nostdin", "-v", "error", "-re", "-i", file.string(), "-f", "null", "-"}, {}, 0);
    std::printf("playing in process: ours %.3f CPU s per s (%zu pictures in %.1f s)", cpu / wall, shown, wall);
    if (fm.ok)
      std::printf(", ffmpeg -re to null %.3f; ratio %.2f", fm.cpu / fm.wall, (cpu / wall) / (fm.cpu / fm.wall));
    std::printf("\n  differs: ffmpeg decodes both at the movie's pace and neither converts, scales nor shows a picture\n");
    double mean = 0;
    for (double o : offsets) mean += o;
    mean = offsets.empty() ? 0 : mean / double(offsets.size());
    std::printf("picture behind the sound clock: mean %.1f ms, worst %.1f ms, %lld of %zu pictures outside one frame (33.3 ms)\n",
                mean, double(worst) / 1000.0, static_cast<long long>(late), offsets.size());
  }
  cairo_destroy(cr);
  cairo_surface_destroy(window);
  view->Release();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 30;
  // "programs": only the player program against mpv.
  const bool programsOnly = argc > 2 && std::string(argv[2]) == "programs";
  setenv("DUNSELLOW_SOUND_OUTPUT", "null", 1);
  const fs::path file = Movie(seconds);
  if (file.empty()) {
    std::fprintf(stderr, "player_bench: ffmpeg could not make the movie\n");
    return 1;
  }
  double load[3] = {0, 0, 0};
  getloadavg(load, 3);
  std::printf("player_bench: %d s of 1080p30 H.264 + AAC; load %.2f\n", seconds, load[0]);

  if (!programsOnly && !InProcess(file)) return 1;


  if (!testenv::StartPrivateDisplay()) {
    std::printf("the programs: no X server (Xvfb), not measured\n");
    return 0;
  }
  const PrivateHome place = MakePrivateHome("player-bench");
  if (place.home.empty()) return 1;
  const std::string& home = place.home;
  const std::vector<std::string>& env = place.env;
  const double length = double(seconds) + 1.0;
  int areaW = 0, areaH = 0;
  Run ours = RunProgram({PLAYVANE_PROGRAM, file.string()}, env, length, [&](pid_t pid) {
    // The picture area: the main window (titled after the movie) less its
    // title bar and control rows.
    const std::string ask = "xdotool search --onlyvisible --pid " + std::to_string(pid) +
                            " --name 'Dunsellow Playvane' getwindowgeometry %@ 2>/dev/null";
    // The window opens at its layout's size and then takes the movie's:
    // the size once it has stayed the same for half a second.
    int same = 0, lastW = 0, lastH = 0;
    for (auto until = Clock::now() + std::chrono::seconds(20); Clock::now() < until && same < 5;) {
      const std::string text = Line(ask.c_str());
      int bestW = 0, bestH = 0;
      for (size_t at = text.find("Geometry: "); at != std::string::npos; at = text.find("Geometry: ", at + 1)) {
        int w = 0, h = 0;
        if (std::sscanf(text.c_str() + at + 10, "%dx%d", &w, &h) == 2 && h > 138 && w * (h - 138) > bestW * bestH)
          bestW = w, bestH = h - 138;
      }
      same = bestW > 0 && bestW == lastW && bestH == lastH ? same + 1 : 0;
      lastW = bestW, lastH = bestH;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    areaW = lastW, areaH = lastH;
  });
  std::printf("the programs, %.0f s from start:\n", length);
  if (ours.ok)
    std::printf("  ours  %.3f CPU s per s, peak %.0f MB, picture area %dx%d\n", ours.cpu / ours.wall, ours.peakMb, areaW,
                areaH);
  const bool haveMpv = std::system("command -v mpv >/dev/null 2>&1") == 0;
  if (!haveMpv || areaW <= 0 || areaH <= 0) {
    std::printf("  mpv: %s\n", haveMpv ? "no window size of ours to match" : "not installed (apt-get install mpv)");
  } else {
    Run mpv = RunProgram({"mpv", "--no-config", "--really-quiet", "--vo=x11", "--ao=null", "--no-border",
                          "--geometry=" + std::to_string(areaW) + "x" + std::to_string(areaH), file.string()},
                         env, length);
    if (mpv.ok) {
      std::printf("  mpv   %.3f CPU s per s, peak %.0f MB\n", mpv.cpu / mpv.wall, mpv.peakMb);
      std::printf("  ours / mpv: CPU %.2fx, peak memory %.2fx\n", (ours.cpu / ours.wall) / (mpv.cpu / mpv.wall),
                  ours.peakMb / mpv.peakMb);
    }
    std::printf("  differs: mpv's window is the picture alone; ours also draws its title, progress and control rows\n");
  }
  fs::remove_all(home);
  return 0;
}
