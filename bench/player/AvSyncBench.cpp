// avsync_bench [seconds] [--players ours,mpv] [--player PATH] [--loads quiet,busy]
//              [--only avsync,stalls]
//
// Picture against sound as a listener sees and hears them, measured from
// outside: a private PulseAudio server with a null sink whose monitor is
// recorded with the time each sample was heard, and one pixel of the
// player's window polled every 2 ms. The movies flash white for three frames
// and beep for 50 ms at the start of every second (H.264 + AAC, MPEG-4 +
// PCM). Each run pairs every beep after the first with its flash: the offset
// is the flash's time less the beep's (positive: the picture comes late).
// The start is told apart: the movie's first three pictures are white and
// its first beep starts with them, so the first flash ends three pictures
// after the first sound is heard when the sound starts with the first
// picture, whenever the window appeared ("first change").
// The rig itself is checked first with a flash and beep of its own whose
// offset is zero by the server's own latency report. Runs quiet and with a
// busy loop on every core but one; beside mpv when it is installed. Then
// how long the picture stands still at the wraps of a looping movie and
// after Play following Pause (Stalls.h), quiet and with a busy loop on
// every core. Prints tables; asserts nothing.
#include <X11/Xlib.h>
#include <pulse/simple.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "PrivateSoundServer.h"
#include "Stalls.h"
#include "SyncRig.h"

namespace fs = std::filesystem;
using namespace avsync;

namespace {

void SleepUntil(int64_t us) {
  const int64_t wait = us - NowUs();
  if (wait > 0) std::this_thread::sleep_for(std::chrono::microseconds(wait));
}

fs::path MakeMovie(const std::string& kind, int seconds) {
  fs::path dir = DUNSELLOW_BENCH_DATA;
  fs::create_directories(dir);
  const std::string s = std::to_string(seconds);
  fs::path out = dir / ("avsync-" + kind + "-" + s + "s.mov");
  if (fs::exists(out)) return out;
  const std::string codecs =
      kind == "h264-aac" ? "-c:v libx264 -preset veryfast -g 30 -pix_fmt yuv420p -c:a aac -b:a 128k"
                         : "-c:v mpeg4 -q:v 3 -g 30 -c:a pcm_s16le";
  const std::string command =
      "ffmpeg -nostdin -v error -y -f lavfi -i \"color=c=black:s=640x360:r=30:d=" + s +
      ",drawbox=c=white:t=fill:enable='lt(mod(n,30),3)'\" -f lavfi -i "
      "\"aevalsrc='if(lt(mod(t,1),0.05),0.8*sin(2*PI*1000*t),0)':s=48000:d=" + s + "\" " + codecs + " '" +
      out.string() + ".tmp.mov' && mv '" + out.string() + ".tmp.mov' '" + out.string() + "'";
  if (std::system(command.c_str()) != 0) return {};
  return out;
}

// A flash and beep of the rig's own, meant to come together: the beep is
// written when the server says what was written before it will be heard,
// and the window turns white at that moment.
Result Calibrate(ScreenRig& screen, const std::string& server, int count) {
  Result r;
  Display* d = XOpenDisplay(screen.Name().c_str());
  if (!d) return r;
  const int screenNo = DefaultScreen(d);
  Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 200, 200, 0, BlackPixel(d, screenNo),
                                 BlackPixel(d, screenNo));
  XSetWindowAttributes a;
  a.override_redirect = True;
  XChangeWindowAttributes(d, w, CWOverrideRedirect, &a);
  XMapRaised(d, w);
  XSync(d, False);
  GC gc = XCreateGC(d, w, 0, nullptr);
  const pa_sample_spec spec{PA_SAMPLE_S16LE, 48000, 1};
  pa_buffer_attr attr{};
  attr.maxlength = uint32_t(-1);
  attr.tlength = uint32_t(pa_usec_to_bytes(20000, &spec));
  attr.prebuf = uint32_t(-1);
  attr.minreq = uint32_t(-1);
  attr.fragsize = uint32_t(-1);
  int err = 0;
  pa_simple* pa = pa_simple_new(server.c_str(), "avsync calibration", PA_STREAM_PLAYBACK, nullptr, "beeps", &spec,
                                nullptr, &attr, &err);
  MonitorRecorder recorder;
  PixelWatch watch;
  if (!pa || !recorder.Start(server) || !watch.Start(screen.Name(), 100, 100)) {
    if (pa) pa_simple_free(pa);
    XCloseDisplay(d);
    return r;
  }
  std::vector<int16_t> silence(240, 0), beep(240);  // 5 ms pieces
  int64_t piece = 0;
  const int64_t perSecond = 200;
  std::thread painter;
  for (int64_t n = 0; n < perSecond * (count + 1); ++n) {
    const int64_t inSecond = n % perSecond;
    if (inSecond == perSecond / 2) {
      pa_usec_t latency = pa_simple_get_latency(pa, &err);
      const int64_t heardAt = NowUs() + int64_t(latency);
      // The flash from another thread, at the moment the beep is heard,
      // while this one goes on writing.
      if (painter.joinable()) painter.join();
      painter = std::thread([&screen, w, heardAt] {
        Display* p = XOpenDisplay(screen.Name().c_str());
        if (!p) return;
        GC white = XCreateGC(p, w, 0, nullptr);
        XSetForeground(p, white, WhitePixel(p, DefaultScreen(p)));
        SleepUntil(heardAt);
        XFillRectangle(p, w, white, 0, 0, 200, 200);
        XSync(p, False);
        XFreeGC(p, white);
        XCloseDisplay(p);
      });
      piece = 0;
    }
    const bool beeping = inSecond >= perSecond / 2 && inSecond < perSecond / 2 + 10;
    if (beeping) {
      for (size_t i = 0; i < beep.size(); ++i)
        beep[i] = int16_t(20000 * std::sin(2 * M_PI * 1000 * double(piece * 240 + int64_t(i)) / 48000));
      ++piece;
    }
    if (inSecond == perSecond / 2 + 20) {
      if (painter.joinable()) painter.join();
      XSetForeground(d, gc, BlackPixel(d, screenNo));
      XFillRectangle(d, w, gc, 0, 0, 200, 200);
      XSync(d, False);
    }
    if (pa_simple_write(pa, beeping ? beep.data() : silence.data(), 480, &err) < 0) break;
  }
  if (painter.joinable()) painter.join();
  pa_simple_drain(pa, &err);
  pa_simple_free(pa);
  watch.Stop();
  recorder.Stop();
  XFreeGC(d, gc);
  XDestroyWindow(d, w);
  XCloseDisplay(d);
  std::vector<int64_t> beeps = recorder.BeepStartsUs();
  return Pair(beeps, watch.Flashes(), 1000.0 / 30);
}

Result Run(const std::string& player, const std::string& playerPath, const fs::path& movie, int seconds,
           ScreenRig& screen, const std::string& server, const fs::path& scratch) {
  Result r;
  MonitorRecorder recorder;
  if (!recorder.Start(server)) return r;
  std::vector<std::string> env = {"PULSE_SERVER=" + server, "DISPLAY=" + screen.Name()};
  std::vector<std::string> argv;
  if (player == "mpv") {
    argv = {"mpv", "--no-config", "--really-quiet", "--ao=pulse", "--vo=x11", "--geometry=+0+0",
            "--autofit=640x360", movie.string()};
  } else {
    for (const std::string& e : OwnHome((fs::path(scratch) / "home").string())) env.push_back(e);
    argv = {playerPath, movie.string()};
  }
  const pid_t pid = Spawn(argv, env);
  int x = 0, y = 0, w = 0, h = 0;
  const bool found = screen.WaitForWindow(pid, x, y, w, h);
  PixelWatch watch;
  if (!found || !watch.Start(screen.Name(), x + w / 2, y + h * 2 / 5)) {
    std::fprintf(stderr, "avsync_bench: no window of %s\n", player.c_str());
    End(pid);
    return r;
  }
  const int64_t until = NowUs() + int64_t(seconds + 3) * 1000000;
  while (NowUs() < until && !Ended(pid)) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  End(pid);
  watch.Stop();
  recorder.Stop();
  return Pair(recorder.BeepStartsUs(), watch.Flashes(), 1000.0 / 30);
}

double LoadAverage() {
  double one = 0;
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &one) != 1) one = 0;
    std::fclose(f);
  }
  return one;
}

std::vector<std::string> Split(const std::string& s) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at <= s.size()) {
    size_t comma = s.find(',', at);
    if (comma == std::string::npos) comma = s.size();
    if (comma > at) out.push_back(s.substr(at, comma - at));
    at = comma + 1;
  }
  return out;
}

bool Installed(const char* program) {
  const std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}



// The stall table: how long the picture stood at the wraps of a looping
// movie and after Play following Pause, against one picture's period and
// 300 ms.
void PrintStalls(const std::vector<std::string>& players, const std::string& playerPath,
                 const std::vector<std::string>& loads, ScreenRig& screen, const std::string& server,
                 const fs::path& scratch) {
  constexpr int kMovieSeconds = 3, kWraps = 4;
  const std::string movie = MakeLoopMovie(DUNSELLOW_BENCH_DATA, kMovieSeconds);
  if (movie.empty()) {
    std::fprintf(stderr, "avsync_bench: ffmpeg could not make the loop movie\n");
    return;
  }
  std::printf("\nThe picture standing still (a %d s movie looping; paused for 0.8 s and played once, %d wraps, "
              "then paused and played six times; limit: one picture, 33 ms, and 300 ms):\n\n",
              kMovieSeconds, kWraps);
  std::printf("| load | player | wraps | at a wrap: median | worst | Play after Pause: first | later median | later worst "
              "| over the limit | A/V median | A/V worst | load avg |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|\n");
  auto median = [](std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  for (const std::string& load : loads) {
    for (const std::string& player : players) {
      std::vector<pid_t> busy;
      if (load == "busy") busy = BusyLoops(sysconf(_SC_NPROCESSORS_ONLN));
      const StallResult r =
          MeasureStalls(player, playerPath, movie, kMovieSeconds, kWraps, screen, server, scratch.string());
      const double avg = LoadAverage();
      for (pid_t p : busy) End(p);
      if (!r.ok) {
        std::printf("| %s | %s | (%s) ||||||||\n", load.c_str(), player.c_str(), r.note.c_str());
        continue;
      }
      const double limit = r.frameMs + 300;
      std::vector<double> later(r.resumes.begin() + (r.resumes.empty() ? 0 : 1), r.resumes.end());
      int over = 0;
      for (double v : r.wraps) over += v > limit;
      for (double v : r.resumes) over += v > limit;
      const double worstWrap = r.wraps.empty() ? 0 : *std::max_element(r.wraps.begin(), r.wraps.end());
      const double worstLater = later.empty() ? 0 : *std::max_element(later.begin(), later.end());
      std::printf("| %s | %s | %zu | %.0f ms | %.0f ms | %.0f ms | %.0f ms | %.0f ms | %d of %zu%s%s | %+.1f ms | %.1f ms "
                  "| %.1f |\n",
                  load.c_str(), player.c_str(), r.wraps.size(), median(r.wraps), worstWrap,
                  r.resumes.empty() ? 0.0 : r.resumes.front(), median(later), worstLater, over,
                  r.wraps.size() + r.resumes.size(), r.note.empty() ? "" : "; ", r.note.c_str(), r.sync.median,
                  r.sync.worst, avg);
      std::fflush(stdout);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = 60;
  std::string playerPath = DUNSELLOW_PLAYER_PATH;
  std::vector<std::string> players = {"ours", "mpv"}, loads = {"quiet", "busy"}, parts = {"avsync", "stalls"};
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--players" && i + 1 < argc) players = Split(argv[++i]);
    else if (a == "--player" && i + 1 < argc) playerPath = argv[++i];
    else if (a == "--loads" && i + 1 < argc) loads = Split(argv[++i]);
    else if (a == "--only" && i + 1 < argc) parts = Split(argv[++i]);
    else seconds = std::max(5, std::atoi(a.c_str()));
  }
  if (!Installed("mpv")) {
    players.erase(std::remove(players.begin(), players.end(), "mpv"), players.end());
    std::printf("(mpv is not installed: no anchor; scripts/install-deps --bench installs it)\n");
  }
  const auto wanted = [&](const char* part) { return std::find(parts.begin(), parts.end(), part) != parts.end(); };
  signal(SIGPIPE, SIG_IGN);
  const fs::path scratch = fs::temp_directory_path() / ("avsync-bench-" + std::to_string(getpid()));
  fs::create_directories(scratch / "pulse");
  const std::string server = testenv::StartSoundServer((scratch / "pulse").string());
  ScreenRig screen;
  if (server.empty()) {
    std::fprintf(stderr, "avsync_bench: the sound server did not start (is pulseaudio installed?)\n");
    return 1;
  }
  if (!screen.Open()) {
    std::fprintf(stderr, "avsync_bench: no X display\n");
    return 1;
  }
  const Result rig = Calibrate(screen, server, 10);
  std::printf("rig check (own flash and beep, offset 0 by the server's latency report): median %+.1f ms, worst %.1f ms, "
              "%d of %d paired\n",
              rig.median, rig.worst, rig.pairs, rig.pairs + rig.missed);
  std::fflush(stdout);
  if (wanted("avsync")) {
    std::printf("\n| movie | load | player | median | worst | beyond 1 frame | beyond 45 ms | missed | flash length | first change | load avg |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (const std::string kind : {"h264-aac", "mpeg4-pcm"}) {
      const fs::path movie = MakeMovie(kind, seconds);
      if (movie.empty()) {
        std::fprintf(stderr, "avsync_bench: ffmpeg could not make the %s movie\n", kind.c_str());
        return 1;
      }
      for (const std::string& load : loads) {
        for (const std::string& player : players) {
          std::vector<pid_t> busy;
          if (load == "busy") busy = BusyLoops(sysconf(_SC_NPROCESSORS_ONLN) - 1);
          const Result r = Run(player, playerPath, movie, seconds, screen, server, scratch);
          const double avg = LoadAverage();
          for (pid_t p : busy) End(p);
          if (!r.ok) {
            std::printf("| %s | %s | %s | (no result) ||||||||\n", kind.c_str(), load.c_str(), player.c_str());
            continue;
          }
          char first[32] = "-";
          if (r.started) std::snprintf(first, sizeof first, "%+.1f ms", r.firstChange);
          std::printf("| %s | %s | %s | %+.1f ms | %.1f ms | %d of %d | %d of %d | %d | %.0f-%.0f ms | %s | %.1f |\n",
                      kind.c_str(), load.c_str(), player.c_str(), r.median, r.worst, r.beyondFrame, r.pairs,
                      r.beyond45, r.pairs, r.missed, r.shortest, r.longest, first, avg);
          std::fflush(stdout);
        }
      }
    }
  }
  if (wanted("stalls")) PrintStalls(players, playerPath, loads, screen, server, scratch);
  std::error_code ec;
  fs::remove_all(scratch, ec);
  return 0;
}
