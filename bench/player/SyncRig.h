#pragma once
// What the picture-and-sound bench measures with, from outside the player:
// a private PulseAudio server with a null sink, the sink's monitor recorded
// with the time each sample was heard, an X display and one pixel of it
// polled. Times are microseconds on the monotonic clock.
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct pa_stream;
struct pa_threaded_mainloop;
struct pa_context;
typedef struct _XDisplay Display;

namespace avsync {

int64_t NowUs();

// Runs a program with extra environment entries ("NAME=value"); its pid.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, bool quiet = true);
// Ends a program (TERM, then KILL after two seconds) and reaps it.
void End(pid_t pid);
// Whether the program has ended (reaping it), without waiting.
bool Ended(pid_t pid);

// Environment entries that give our player a home of its own in `folder`:
// no running player to hand the file to, no settings.
std::vector<std::string> OwnHome(const std::string& folder);

// Busy loops, one a process, until each is ended.
std::vector<pid_t> BusyLoops(long count);

// An X server: the one in DISPLAY, or an Xvfb of our own.
class ScreenRig {
 public:
  ~ScreenRig();
  bool Open();
  const std::string& Name() const { return name_; }
  Display* X() const { return display_; }
  // The first mapped top-level window of the process, as a rectangle on
  // the screen (false until there is one).
  bool FindWindow(pid_t pid, int& x, int& y, int& w, int& h);
  // The same, waiting for it while the process runs (15 s at most).
  bool WaitForWindow(pid_t pid, int& x, int& y, int& w, int& h);
  // A user at the screen, through XTest: a click of the first button, and
  // a key (its key symbol) typed into `window`, which takes the focus.
  void Click(int x, int y);
  void Type(unsigned long window, unsigned long keysym);
  unsigned long FoundWindow() const { return found_; }

 private:
  pid_t xvfb_ = -1;
  std::string name_;
  Display* display_ = nullptr;
  unsigned long found_ = 0;  // the window FindWindow found last
};

// Records the null sink's monitor, mono 48 kHz, in pieces of `pieceMs`.
// The pieces set how soon the server hands sound over, and the sink then
// works at that latency for every stream: short pieces keep a null sink
// quick to play a new stream's sound, which it otherwise plays only after
// the two-second block it started while nobody listened.
class MonitorRecorder {
 public:
  ~MonitorRecorder();
  bool Start(const std::string& server, int pieceMs = 2);
  void Stop();
  // Where each beep begins: a sample above the threshold after at least
  // 200 ms below it.
  std::vector<int64_t> BeepStartsUs() const;

 private:
  static void OnRead(pa_stream* s, size_t bytes, void* self);
  void Read();
  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  std::vector<int16_t> samples_;
  // Per read: when the first recorded sample was heard, by the server's
  // latency report at that moment; their median dates the recording.
  std::vector<int64_t> origins_;
};

// Polls one pixel every 2 ms on a thread (and X connection) of its own.
class PixelWatch {
 public:
  bool Start(const std::string& display, int x, int y);
  void Stop();
  // When the pixel turned white (from dark) and how long it stayed white.
  struct Flash {
    int64_t startUs;
    int64_t lengthUs;
  };
  std::vector<Flash> Flashes() const { return flashes_; }

 private:
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::vector<Flash> flashes_;
};

// Beeps heard against flashes seen.
struct Result {
  bool ok = false;
  int pairs = 0, missed = 0, beyondFrame = 0, beyond45 = 0;
  double median = 0, worst = 0, shortest = 0, longest = 0;  // ms
  bool started = false;
  double firstChange = 0;  // ms: the first flash's end against the first beep and three pictures
};

// Pairs each beep (but the first, whose picture may be up before playing)
// with the flash that starts nearest to it, within half a second.
Result Pair(const std::vector<int64_t>& beeps, const std::vector<PixelWatch::Flash>& flashes, double frameMs);

}  // namespace avsync
