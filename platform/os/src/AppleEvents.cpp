#include "os/AppleEvents.h"

#include <glib-unix.h>
#include <glib.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

namespace plat {

AEDesc AEDesc::FromText(OSType type, const std::u16string& text) {
  AEDesc d;
  d.type = type;
  d.data.resize(text.size() * sizeof(char16_t));
  if (!text.empty()) std::memcpy(d.data.data(), text.data(), d.data.size());
  return d;
}

std::u16string AEDesc::Text() const {
  std::u16string s(data.size() / sizeof(char16_t), u'\0');
  if (!s.empty()) std::memcpy(s.data(), data.data(), s.size() * sizeof(char16_t));
  size_t zero = s.find(u'\0');
  if (zero != std::u16string::npos) s.resize(zero);
  return s;
}

int32_t AppleEvent::GetParamDesc(OSType keyword, OSType type, AEDesc* out) const {
  auto it = params_.find(keyword);
  if (it == params_.end()) return kAEDescNotFound;
  if (it->second.type != type) return kAECoercionFail;
  if (out) *out = it->second;
  return kAENoErr;
}

int32_t AppleEvent::GetCommandLine(std::u16string* out) const {
  AEDesc d;
  int32_t err = GetParamDesc(kCommandLineParam, kCommandLineType, &d);
  if (err == kAENoErr && out) *out = d.Text();
  return err;
}

AppleEvent MakeCommandLineEvent(const std::u16string& text) {
  AppleEvent e(kCoreEventClass, kAEOpenDocuments);
  e.PutParam(kCommandLineParam, AEDesc::FromText(kCommandLineType, text));
  return e;
}

namespace {

struct Installed {
  AEEventHandler handler;
  intptr_t refCon = 0;
};

struct Registry {
  std::mutex mutex;
  std::map<std::pair<OSType, OSType>, Installed> handlers;
  std::deque<AppleEvent> queue;
  std::deque<AppleEvent> held;  // posted before their handler was installed
  bool drainScheduled = false;
  std::function<void()> defaultQuit;
  guint sigterm = 0;
  guint sigint = 0;
};

Registry& R() {
  static Registry* r = new Registry;  // lives for the process; handlers may run at exit
  return *r;
}

void ScheduleDrainLocked();

gboolean DrainQueue(gpointer) {
  for (;;) {
    std::optional<AppleEvent> next;
    {
      std::lock_guard<std::mutex> lock(R().mutex);
      // Skip past events that have no handler yet: they wait in `held`.
      while (!R().queue.empty() &&
             !R().handlers.count({R().queue.front().eventClass(), R().queue.front().eventId()})) {
        R().held.push_back(std::move(R().queue.front()));
        R().queue.pop_front();
      }
      if (R().queue.empty()) {
        R().drainScheduled = false;
        return G_SOURCE_REMOVE;
      }
      next.emplace(std::move(R().queue.front()));
      R().queue.pop_front();
    }
    AEDispatch(*next);
  }
}

void ScheduleDrainLocked() {
  if (R().drainScheduled || R().queue.empty()) return;
  R().drainScheduled = true;
  GSource* s = g_idle_source_new();
  g_source_set_priority(s, G_PRIORITY_DEFAULT);
  g_source_set_callback(s, DrainQueue, nullptr, nullptr);
  g_source_attach(s, g_main_context_default());
  g_source_unref(s);
}

// Signals dispatched here and on the thread beside (below).
std::atomic<unsigned> g_heardHere{0}, g_heardBeside{0};

gboolean OnQuitSignal(gpointer) {
  ++g_heardHere;
  RequestQuitBySignal();
  return G_SOURCE_CONTINUE;
}

std::atomic<bool> g_quitSignal{false};

// Whether the window's thread watches the signals: once it stopped (a
// program tearing down), nothing would act on one but the thread beside.
std::atomic<bool> g_watching{false};

gboolean OnQuitSignalBeside(gpointer data) {
  // One the window's thread heard before it stopped is its own quit.
  if (!g_watching.load() && g_heardBeside.load() >= g_heardHere.load()) {
    // Nobody asks the program to quit any more: the signal ends it, as it
    // would have had it never been watched.
    const int signum = GPOINTER_TO_INT(data);
    std::signal(signum, SIG_DFL);
    std::raise(signum);
    return G_SOURCE_CONTINUE;
  }
  g_quitSignal.store(true);
  ++g_heardBeside;
  return G_SOURCE_CONTINUE;
}

// The signals are heard on a thread of their own too, with a main context
// of its own: the window's thread may be busy with long work that gives up
// only once it knows.
void HearQuitSignalsBeside() {
  static std::once_flag once;
  std::call_once(once, [] {
    GMainContext* context = g_main_context_new();
    for (int signum : {SIGTERM, SIGINT}) {
      GSource* s = g_unix_signal_source_new(signum);
      g_source_set_callback(s, OnQuitSignalBeside, GINT_TO_POINTER(signum), nullptr);
      g_source_attach(s, context);
      g_source_unref(s);
    }
    std::thread([context] {
      for (;;) g_main_context_iteration(context, TRUE);
    }).detach();
  });
}

guint AddSignal(int signum) {
  GSource* s = g_unix_signal_source_new(signum);
  g_source_set_callback(s, OnQuitSignal, nullptr, nullptr);
  guint id = g_source_attach(s, g_main_context_default());
  g_source_unref(s);
  return id;
}

}  // namespace

void AEInstallEventHandler(OSType eventClass, OSType eventId, AEEventHandler handler, intptr_t refCon) {
  std::lock_guard<std::mutex> lock(R().mutex);
  R().handlers[{eventClass, eventId}] = Installed{std::move(handler), refCon};
  // Events held for this handler go first, in the order they were posted.
  std::deque<AppleEvent> keep, release;
  for (auto& e : R().held)
    ((e.eventClass() == eventClass && e.eventId() == eventId) ? release : keep).push_back(std::move(e));
  R().held = std::move(keep);
  for (auto it = release.rbegin(); it != release.rend(); ++it) R().queue.push_front(std::move(*it));
  ScheduleDrainLocked();
}

bool AERemoveEventHandler(OSType eventClass, OSType eventId) {
  std::lock_guard<std::mutex> lock(R().mutex);
  return R().handlers.erase({eventClass, eventId}) != 0;
}

int32_t AEDispatch(const AppleEvent& event) {
  Installed h;
  {
    std::lock_guard<std::mutex> lock(R().mutex);
    auto it = R().handlers.find({event.eventClass(), event.eventId()});
    if (it == R().handlers.end() || !it->second.handler) return kAEEventNotHandled;
    h = it->second;  // a copy: the handler may reinstall or remove itself
  }
  return h.handler(event, h.refCon);
}

void AEPost(AppleEvent event) {
  std::lock_guard<std::mutex> lock(R().mutex);
  R().queue.push_back(std::move(event));
  ScheduleDrainLocked();
}

namespace {

// The quit rule: the handler may take the request, else the default quit.
int32_t Quit(const AppleEvent& event) {
  int32_t answer = AEDispatch(event);
  if (answer == kAEEventNotHandled) {
    std::function<void()> quit;
    {
      std::lock_guard<std::mutex> lock(R().mutex);
      quit = R().defaultQuit;
    }
    if (quit) quit();
  }
  return answer;
}

}  // namespace

int32_t RequestQuit() { return Quit(AppleEvent(kCoreEventClass, kAEQuitApplication)); }

int32_t RequestQuitBySignal() {
  AppleEvent event(kCoreEventClass, kAEQuitApplication);
  event.PutParam(kQuitSignalParam, AEDesc{kQuitSignalParam, {}});
  return Quit(event);
}

void WatchQuitSignals(std::function<void()> defaultQuit) {
  std::lock_guard<std::mutex> lock(R().mutex);
  R().defaultQuit = std::move(defaultQuit);
  g_quitSignal.store(false);
  g_watching.store(true);
  if (!R().sigterm) R().sigterm = AddSignal(SIGTERM);
  if (!R().sigint) R().sigint = AddSignal(SIGINT);
  HearQuitSignalsBeside();
}

bool QuitSignalArrived() { return g_quitSignal.load(std::memory_order_relaxed); }

void KeepRunningAfterQuitSignal() {
  // The thread beside hears each signal too, maybe later than this one: it
  // is let finish first, so that what it sets is not left set.
  for (int i = 0; i < 400 && g_heardBeside.load() < g_heardHere.load(); ++i) g_usleep(5000);
  g_quitSignal.store(false);
}

void StopQuitSignals() {
  guint term, intr;
  {
    std::lock_guard<std::mutex> lock(R().mutex);
    term = R().sigterm;
    intr = R().sigint;
    R().sigterm = R().sigint = 0;
    R().defaultQuit = nullptr;
    g_watching.store(false);
  }
  if (term) g_source_remove(term);
  if (intr) g_source_remove(intr);
}

}  // namespace plat
