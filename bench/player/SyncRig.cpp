/*
 * Holds the measuring tools the bench drives from outside the player: child processes made with
 * fork and exec and reaped by polling, an X connection to DISPLAY or to an Xvfb started here,
 * window lookup by _NET_WM_PID with XTest clicks and keys, a PulseAudio monitor recorder, a
 * one-pixel poller, and the pairing of beeps with flashes. The recorder's callback appends samples
 * and a dating origin per read; after Stop, BeepStartsUs turns the samples into times on the same
 * steady clock NowUs gives. A PixelWatch thread fills flashes_ without a lock, so callers read
 * Flashes after Stop joins it.
 */
#include "SyncRig.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <pulse/pulseaudio.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace avsync {

// steady_clock, so every time the bench compares shares one monotonic base that wall-clock changes
// cannot move.
int64_t NowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

namespace {

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, bool quiet) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  setpgid(0, 0);
  // putenv keeps the pointer it is given, so each entry is a strdup copy that outlives the loop's
  // string.
  for (const std::string& e : env) putenv(strdup(e.c_str()));
  if (quiet) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  // Reached only when exec failed; 127 is the shell's code for a command that could not run.
  _exit(127);
}

bool Ended(pid_t pid) {
  int status = 0;
  // A pid of zero or less counts as ended, so a failed fork (-1) is never waited on; WNOHANG
  // returns 0 while the child runs and reaps it once it has exited.
  return pid <= 0 || waitpid(pid, &status, WNOHANG) == pid;
}

void End(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  // 200 polls of 10 ms make the two seconds of grace after TERM before KILL and a blocking reap.
  for (int i = 0; i < 200; ++i) {
    if (Ended(pid)) return;
    SleepMs(10);
  }
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
}

std::vector<pid_t> BusyLoops(long count) {
  std::vector<pid_t> pids;
  for (long i = 0; i < count; ++i) {
    const pid_t pid = fork();
    if (pid == 0) {
      volatile uint64_t x = 0;
      // The volatile keeps the increment from being optimised away; the child never leaves this
      // loop.
      for (;;) x = x + 1;
    }
    // A failed fork is skipped, so fewer pids than count may come back.
    if (pid > 0) pids.push_back(pid);
  }
  return pids;
}

ScreenRig::~ScreenRig() {
  if (display_) XCloseDisplay(display_);
  End(xvfb_);
}

bool ScreenRig::Open() {
  const char* given = std::getenv("DISPLAY");
  // A DISPLAY that opens is used as it is and xvfb_ stays -1, so the destructor's End leaves it
  // alone.
  if (given && *given && (display_ = XOpenDisplay(given))) {
    name_ = given;
    return true;
  }
  int fds[2];
  if (pipe(fds) != 0) return false;
  xvfb_ = fork();
  if (xvfb_ == 0) {
    close(fds[0]);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    const std::string fd = std::to_string(fds[1]);
    // -displayfd has Xvfb pick a free display number and write it to the pipe.
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  // Closing the write end here lets read see end of file if Xvfb exits without writing.
  close(fds[1]);
  char number[16] = {};
  ssize_t got = read(fds[0], number, sizeof number - 1);
  close(fds[0]);
  if (got <= 0) return false;
  // atoi reads the leading digits, so "1" followed by a newline gives ":1".
  name_ = ":" + std::to_string(std::atoi(number));
  display_ = XOpenDisplay(name_.c_str());
  return display_ != nullptr;
}

bool ScreenRig::FindWindow(pid_t pid, int& x, int& y, int& w, int& h) {
  // With only_if_exists, None means no client has set a pid yet, rather than making the atom.
  const Atom pidAtom = XInternAtom(display_, "_NET_WM_PID", True);
  if (pidAtom == None) return false;
  Window root = DefaultRootWindow(display_), parent, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display_, root, &root, &parent, &children, &count)) return false;
  bool found = false;
  for (unsigned i = 0; i < count && !found; ++i) {
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                           &data) != Success)
      continue;
    // Xlib hands back 32-bit properties as unsigned longs, hence the cast.
    const bool ours = data && items == 1 && pid_t(*reinterpret_cast<unsigned long*>(data)) == pid;
    if (data) XFree(data);
    XWindowAttributes a;
    // Unmapped windows and ones under 64 pixels wide are passed over.
    if (!ours || !XGetWindowAttributes(display_, children[i], &a) || a.map_state != IsViewable || a.width < 64)
      continue;
    Window child;
    // The window's origin in root coordinates; found_ keeps the window for Type.
    XTranslateCoordinates(display_, children[i], root, 0, 0, &x, &y, &child);
    w = a.width;
    h = a.height;
    found_ = children[i];
    found = true;
  }
  if (children) XFree(children);
  return found;
}

void ScreenRig::Click(int x, int y) {
  // Screen -1 is the current one; XSync makes the press and release reach the server before
  // returning.
  XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
  XTestFakeButtonEvent(display_, 1, True, CurrentTime);
  XTestFakeButtonEvent(display_, 1, False, CurrentTime);
  XSync(display_, False);
}

void ScreenRig::Type(unsigned long window, unsigned long keysym) {
  // Taking the focus first sends the key to this window wherever the pointer is.
  XSetInputFocus(display_, window, RevertToParent, CurrentTime);
  const KeyCode code = XKeysymToKeycode(display_, keysym);
  XTestFakeKeyEvent(display_, code, True, CurrentTime);
  XTestFakeKeyEvent(display_, code, False, CurrentTime);
  XSync(display_, False);
}

bool ScreenRig::WaitForWindow(pid_t pid, int& x, int& y, int& w, int& h) {
  // 3000 tries with 5 ms sleeps give the 15 s bound, ending early if the process exits.
  for (int i = 0; i < 3000 && !Ended(pid); ++i) {
    if (FindWindow(pid, x, y, w, h)) return true;
    SleepMs(5);
  }
  return false;
}

std::vector<std::string> OwnHome(const std::string& folder) {
  const std::string run = folder + "/run";
  mkdir(folder.c_str(), 0700);
  mkdir(run.c_str(), 0700);
  return {"XDG_RUNTIME_DIR=" + run, "XDG_CONFIG_HOME=" + folder + "/config", "XDG_CACHE_HOME=" + folder + "/cache"};
}

MonitorRecorder::~MonitorRecorder() { Stop(); }

bool MonitorRecorder::Start(const std::string& server, int pieceMs) {
  loop_ = pa_threaded_mainloop_new();
  context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "avsync bench");
  pa_context_set_state_callback(
      context_, [](pa_context*, void* l) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(l), 0); },
      loop_);
  // NOAUTOSPAWN makes a missing server fail here instead of one being started.
  if (pa_context_connect(context_, server.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return false;
  // The lock is held from here on; pa_threaded_mainloop_wait drops it while waiting for the state
  // callback's signal.
  pa_threaded_mainloop_lock(loop_);
  pa_threaded_mainloop_start(loop_);
  while (pa_context_get_state(context_) != PA_CONTEXT_READY) {
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))) {
      pa_threaded_mainloop_unlock(loop_);
      return false;
    }
    pa_threaded_mainloop_wait(loop_);
  }
  // Mono S16LE at 48000 matches the two-byte samples and the 48000 divisors in Read and
  // BeepStartsUs.
  const pa_sample_spec spec{PA_SAMPLE_S16LE, 48000, 1};
  stream_ = pa_stream_new(context_, "monitor", &spec, nullptr);
  pa_stream_set_read_callback(stream_, &MonitorRecorder::OnRead, this);
  pa_buffer_attr attr{};
  attr.maxlength = uint32_t(-1);
  // For example 2000 ms asks for 2 s × 48000 × 2 bytes = 192000 bytes per fragment.
  attr.fragsize = uint32_t(pa_usec_to_bytes(pa_usec_t(pieceMs) * 1000, &spec));
  const auto flags = pa_stream_flags_t(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE |
                                       PA_STREAM_ADJUST_LATENCY);
  const bool ok = pa_stream_connect_record(stream_, "nul.monitor", &attr, flags) == 0;
  pa_threaded_mainloop_unlock(loop_);
  return ok;
}

void MonitorRecorder::OnRead(pa_stream*, size_t, void* self) { static_cast<MonitorRecorder*>(self)->Read(); }

void MonitorRecorder::Read() {
  const void* data;
  size_t bytes;
  // A null fragment is a hole; it is filled with zeros so a sample's index stays its time.
  while (pa_stream_readable_size(stream_) > 0 && pa_stream_peek(stream_, &data, &bytes) == 0 && bytes > 0) {
    const size_t n = bytes / 2;
    if (data) {
      const auto* s = static_cast<const int16_t*>(data);
      samples_.insert(samples_.end(), s, s + n);
    } else {
      samples_.insert(samples_.end(), n, 0);  // a hole
    }
    pa_stream_drop(stream_);
  }
  // All read: the latency is now that of the last sample we hold. A
  // monitor's is negative: it gets the sound before it is heard.
  pa_usec_t latency = 0;
  int negative = 0;
  if (pa_stream_get_latency(stream_, &latency, &negative) != 0) return;
  const int64_t lastHeard = NowUs() - (negative ? -int64_t(latency) : int64_t(latency));
  // For example, 96000 samples held and the last heard at 10,000,000 µs give an origin of
  // 8,000,000 µs.
  origins_.push_back(lastHeard - int64_t(samples_.size()) * 1000000 / 48000);
}

void MonitorRecorder::Stop() {
  // loop_ is null after the first call, so the destructor's second Stop does nothing.
  if (!loop_) return;
  pa_threaded_mainloop_lock(loop_);
  if (stream_) {
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
    stream_ = nullptr;
  }
  pa_context_disconnect(context_);
  pa_context_unref(context_);
  pa_threaded_mainloop_unlock(loop_);
  pa_threaded_mainloop_stop(loop_);
  pa_threaded_mainloop_free(loop_);
  loop_ = nullptr;
}

std::vector<int64_t> MonitorRecorder::BeepStartsUs() const {
  std::vector<int64_t> starts;
  if (origins_.empty()) return starts;
  std::vector<int64_t> o = origins_;
  // The median origin outweighs single odd latency reports; nth_element works on a copy since the
  // method is const.
  std::nth_element(o.begin(), o.begin() + ptrdiff_t(o.size() / 2), o.end());
  const int64_t origin = o[o.size() / 2];
  // 9600 samples is 200 ms; starting below at that value lets a beep at sample 0 count.
  const int quiet = 48000 / 5;
  int below = quiet;
  for (size_t i = 0; i < samples_.size(); ++i) {
    if (std::abs(int(samples_[i])) > 2000) {
      if (below >= quiet) starts.push_back(origin + int64_t(i) * 1000000 / 48000);
      below = 0;
    } else {
      ++below;
    }
  }
  return starts;
}

bool PixelWatch::Start(const std::string& display, int x, int y) {
  Display* d = XOpenDisplay(display.c_str());
  if (!d) return false;
  stop_ = false;
  flashes_.clear();
  // The thread has its own connection d and closes it when it finishes.
  thread_ = std::thread([this, d, x, y] {
    const Window root = DefaultRootWindow(d);
    bool white = false;
    int64_t next = NowUs();
    while (!stop_) {
      const int64_t before = NowUs();
      XImage* image = XGetImage(d, root, x, y, 1, 1, AllPlanes, ZPixmap);
      const int64_t at = (before + NowUs()) / 2;  // the reply is the screen somewhere in between
      if (image) {
        const unsigned long p = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        // White above 160 and dark below 96: levels in between keep the state, so noise near one
        // edge makes no extra flashes.
        const int level = int(((p >> 16) & 255) + ((p >> 8) & 255) + (p & 255)) / 3;
        if (!white && level > 160) {
          white = true;
          flashes_.push_back({at, 0});
        } else if (white && level < 96) {
          white = false;
          // A flash still white at Stop keeps lengthUs 0, which Pair and callers treat as
          // unfinished.
          flashes_.back().lengthUs = at - flashes_.back().startUs;
        }
      }
      next += 2000;
      const int64_t wait = next - NowUs();
      if (wait > 0) std::this_thread::sleep_for(std::chrono::microseconds(wait));
      else next = NowUs();
    }
    XCloseDisplay(d);
  });
  return true;
}

void PixelWatch::Stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

Result Pair(const std::vector<int64_t>& beeps, const std::vector<PixelWatch::Flash>& flashes, double frameMs) {
  Result r;
  std::vector<double> offsets, lengths;
  // Each flash is searched for in turn; a nearest one over 500 ms away counts as missed.
  for (size_t i = 1; i < beeps.size(); ++i) {
    const PixelWatch::Flash* best = nullptr;
    for (const PixelWatch::Flash& f : flashes)
      if (!best || std::llabs(f.startUs - beeps[i]) < std::llabs(best->startUs - beeps[i])) best = &f;
    if (!best || std::llabs(best->startUs - beeps[i]) > 500000) {
      ++r.missed;
      continue;
    }
    // Positive means the picture came after the sound: flash at 1,020,000 µs, beep at 1,000,000 µs
    // give +20 ms.
    const double ms = double(best->startUs - beeps[i]) / 1000.0;
    offsets.push_back(ms);
    if (best->lengthUs > 0) lengths.push_back(double(best->lengthUs) / 1000.0);
    if (std::fabs(ms) > frameMs) ++r.beyondFrame;
    if (std::fabs(ms) > 45) ++r.beyond45;
    r.worst = std::max(r.worst, std::fabs(ms));
  }
  if (!beeps.empty() && !flashes.empty() && flashes.front().lengthUs > 0) {
    r.started = true;
    // With frameMs 33.3 and a first flash ending 110 ms after the first beep, this is 110 - 100 =
    // 10 ms.
    r.firstChange = double(flashes.front().startUs + flashes.front().lengthUs - beeps.front()) / 1000.0 - 3 * frameMs;
  }
  r.pairs = int(offsets.size());
  if (offsets.empty()) return r;
  std::sort(offsets.begin(), offsets.end());
  // With an even count this takes the upper of the two middle offsets.
  r.median = offsets[offsets.size() / 2];
  if (!lengths.empty()) {
    r.shortest = *std::min_element(lengths.begin(), lengths.end());
    r.longest = *std::max_element(lengths.begin(), lengths.end());
  }
  r.ok = true;
  return r;
}

}  // namespace avsync
