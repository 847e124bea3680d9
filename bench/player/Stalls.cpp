#include "Stalls.h"

#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace avsync {
namespace {

constexpr int kRate = 30;  // pictures a second
// Play for this long, then pause for so long, and play again.
constexpr int64_t kPlayUs = 2200000, kPauseUs = 800000;
// Plays after Pause after the wraps (the first came before them).
constexpr int kLaterPlays = 6;
// Where the loop button lies in the player's window: 278 from its left
// edge, 34 above its bottom (the control row of its layout).
constexpr int kLoopFromLeft = 278, kLoopFromBottom = 34;

void SleepUntil(int64_t us) {
  const int64_t wait = us - NowUs();
  if (wait > 0) std::this_thread::sleep_for(std::chrono::microseconds(wait));
}

// Every change of a pixel that turns white and black in turn.
std::vector<int64_t> Changes(const std::vector<PixelWatch::Flash>& flashes) {
  std::vector<int64_t> out;
  for (const PixelWatch::Flash& f : flashes) {
    out.push_back(f.startUs);
    if (f.lengthUs > 0) out.push_back(f.startUs + f.lengthUs);
  }
  return out;
}

}  // namespace

std::string MakeLoopMovie(const std::string& dir, int seconds) {
  fs::create_directories(dir);
  const std::string s = std::to_string(seconds);
  const fs::path out = fs::path(dir) / ("stall-loop-" + s + "s.mov");
  if (fs::exists(out)) return out.string();
  // The whole picture white for the first three pictures of each second,
  // a beep with them; the left quarter white on even pictures, black on
  // odd ones, so that it changes with each.
  const std::string command =
      "ffmpeg -nostdin -v error -y -f lavfi -i \"color=c=black:s=640x360:r=" + std::to_string(kRate) + ":d=" + s +
      ",drawbox=c=white:t=fill:enable='lt(mod(n," + std::to_string(kRate) +
      "),3)',drawbox=x=0:y=0:w=160:h=360:c=white:t=fill:enable='eq(mod(n,2),0)'"
      ",drawbox=x=0:y=0:w=160:h=360:c=black:t=fill:enable='eq(mod(n,2),1)'\" -f lavfi -i "
      "\"aevalsrc='if(lt(mod(t,1),0.05),0.8*sin(2*PI*1000*t),0)':s=48000:d=" + s +
      "\" -c:v mpeg4 -q:v 2 -g 30 -c:a pcm_s16le '" + out.string() + ".tmp.mov' && mv '" + out.string() +
      ".tmp.mov' '" + out.string() + "'";
  if (std::system(command.c_str()) != 0) return {};
  return out.string();
}

StallResult MeasureStalls(const std::string& player, const std::string& playerPath, const std::string& movie,
                          int movieSeconds, int wraps, ScreenRig& screen, const std::string& server,
                          const std::string& scratch) {
  StallResult r;
  r.frameMs = 1000.0 / kRate;
  std::vector<std::string> env = {"PULSE_SERVER=" + server, "DISPLAY=" + screen.Name()};
  std::vector<std::string> argv;
  if (player == "mpv") {
    argv = {"mpv", "--no-config", "--really-quiet", "--ao=pulse", "--vo=x11", "--geometry=+0+0",
            "--autofit=640x360", "--loop-file=inf", movie};
  } else {
    for (const std::string& e : OwnHome((fs::path(scratch) / "stall-home").string())) env.push_back(e);
    argv = {playerPath, movie};
  }
  // In long pieces: the sink keeps the latency of the player's own stream,
  // as when nobody records it.
  MonitorRecorder recorder;
  if (!recorder.Start(server, 2000)) {
    r.note = "no recording";
    return r;
  }
  const pid_t pid = Spawn(argv, env);
  int x = 0, y = 0, w = 0, h = 0;
  const bool found = screen.WaitForWindow(pid, x, y, w, h);
  PixelWatch ticker, flash;
  if (!found || !ticker.Start(screen.Name(), x + w / 8, y + h * 2 / 5) ||
      !flash.Start(screen.Name(), x + w / 2, y + h * 2 / 5)) {
    r.note = "no window";
    End(pid);
    return r;
  }
  const unsigned long window = screen.FoundWindow();
  if (player != "mpv") screen.Click(x + kLoopFromLeft, y + h - kLoopFromBottom);
  std::vector<int64_t> pauses, plays;
  int64_t at = NowUs();
  auto pauseAndPlay = [&] {
    SleepUntil(at += kPlayUs);
    screen.Type(window, XK_space);
    pauses.push_back(NowUs());
    SleepUntil(at += kPauseUs);
    screen.Type(window, XK_space);
    plays.push_back(NowUs());
  };
  // The first Play after Pause of a fresh player; the wraps, untouched,
  // long enough for each to stand two seconds; more Plays after Pause.
  pauseAndPlay();
  SleepUntil(at += int64_t(wraps) * (movieSeconds * 1000000 + 2500000));
  for (int i = 0; i < kLaterPlays && !Ended(pid); ++i) pauseAndPlay();
  SleepUntil(at += kPlayUs);
  End(pid);
  ticker.Stop();
  flash.Stop();
  recorder.Stop();

  // Either pixel changing is the picture moving (a player that drops the
  // last picture before a wrap leaves the first one unchanged).
  const std::vector<PixelWatch::Flash> seconds = flash.Flashes();
  std::vector<int64_t> changes = Changes(ticker.Flashes());
  for (int64_t c : Changes(seconds)) changes.push_back(c);
  std::sort(changes.begin(), changes.end());
  if (changes.size() < 10 || seconds.size() < 2) {
    r.note = "the picture never moved";
    return r;
  }
  r.sync = Pair(recorder.BeepStartsUs(), seconds, r.frameMs);
  // From each Play to the next change; a pause that let the picture move is said.
  for (size_t i = 0; i < plays.size(); ++i) {
    auto next = std::upper_bound(changes.begin(), changes.end(), plays[i]);
    const int64_t until = i + 1 < pauses.size() ? pauses[i + 1] : NowUs();
    r.resumes.push_back(double((next == changes.end() || *next > until ? until : *next) - plays[i]) / 1000.0);
    const auto moved = std::count_if(changes.begin(), changes.end(),
                                     [&](int64_t c) { return c > pauses[i] + 200000 && c < plays[i]; });
    if (moved > 1) r.note = "a pause was not taken";
  }
  // The flash of every movieSeconds-th second is a wrap: the longest the
  // picture stood from shortly before it to shortly after it (the last
  // pictures, the first ones).
  for (size_t k = size_t(movieSeconds); k < seconds.size(); k += size_t(movieSeconds)) {
    const int64_t wrap = seconds[k].startUs;
    bool paused = false;
    for (size_t i = 0; i < pauses.size(); ++i)
      paused = paused || (wrap > pauses[i] - 400000 && wrap < plays[i] + 400000);
    if (paused) continue;
    int64_t longest = 0;
    for (size_t i = 0; i + 1 < changes.size(); ++i)
      if (changes[i + 1] >= wrap - 50000 && changes[i] <= wrap + 50000)
        longest = std::max(longest, changes[i + 1] - changes[i]);
    if (longest > 0) r.wraps.push_back(double(longest) / 1000.0);
  }
  r.ok = true;
  return r;
}

}  // namespace avsync
