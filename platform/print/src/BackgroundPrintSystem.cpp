// Printers and papers asked of a slow print system on threads of their own.
// A question waits a short while for its answer; past that it gets what an
// earlier answer said (nothing, the first time) and the thread waits on.
// An answer that comes late and says something new is told to the
// listeners on the main loop, so a dialog fills its lists as they come.
#include <dlfcn.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>

#include "print/PrintSystem.h"
#include "qel/QelMessage.h"

namespace print {
namespace {

bool Same(const Printer& a, const Printer& b) {
  return std::tie(a.name, a.makeAndModel, a.isDefault, a.color, a.toFile) ==
         std::tie(b.name, b.makeAndModel, b.isDefault, b.color, b.toFile);
}

bool Same(const Media& a, const Media& b) {
  return std::tie(a.id, a.name, a.width, a.height, a.left, a.right, a.top, a.bottom) ==
         std::tie(b.id, b.name, b.width, b.height, b.left, b.right, b.top, b.bottom);
}

template <typename T>
bool SameList(const std::vector<T>& a, const std::vector<T>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!Same(a[i], b[i])) return false;
  return true;
}

// ---- the listeners ----

std::mutex g_listenersMutex;
std::map<int, std::function<void()>> g_listeners;
int g_nextListener = 0;

void TellListeners() {
  std::vector<std::function<void()>> now;
  {
    std::lock_guard<std::mutex> lock(g_listenersMutex);
    for (auto& [id, fn] : g_listeners) now.push_back(fn);
  }
  for (auto& fn : now) fn();
}

// The threads may outlive the plug-in's call: its code stays loaded.
void KeepCodeLoaded() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&KeepCodeLoaded), &info) && info.dli_fname)
    ::dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

// An answer this young is given without asking again.
constexpr std::chrono::seconds kFresh{10};

// One question (the printers, or one printer's papers): its last answer,
// and whether it is being asked now.
template <typename T>
struct Question {
  std::vector<T> answer;
  bool answered = false;
  std::chrono::steady_clock::time_point when;
  bool asking = false;
  bool late = false;  // the caller stopped waiting: a new answer is told
};

struct State {
  std::shared_ptr<PrintSystem> inner;
  std::chrono::milliseconds wait;
  std::mutex mutex;
  std::condition_variable answered;
  Question<Printer> printers;
  std::map<std::string, Question<Media>> media;
  uint64_t told = 0;  // late answers told
};

// Asks `ask` on a thread of its own, unless it is being asked already or
// was answered a moment ago, and waits a while for the answer; the last
// answer either way. A question already being asked keeps nobody waiting
// again: its answer is told when it comes.
template <typename T>
std::vector<T> Ask(const std::shared_ptr<State>& state, Question<T>* q, std::function<std::vector<T>()> ask) {
  std::unique_lock<std::mutex> lock(state->mutex);
  const bool fresh = q->answered && std::chrono::steady_clock::now() - q->when < kFresh;
  const bool asked = !q->asking && !fresh;
  if (asked) {
    q->asking = true;
    q->late = false;
    std::thread([state, q, ask = std::move(ask)] {
      std::vector<T> answer = ask();
      bool tell = false;
      {
        std::lock_guard<std::mutex> done(state->mutex);
        tell = q->late && !(q->answered && SameList(q->answer, answer));
        if (tell) ++state->told;
        q->answer = std::move(answer);
        q->answered = true;
        q->when = std::chrono::steady_clock::now();
        q->asking = false;
      }
      state->answered.notify_all();
      if (tell) qel::RunOnMain(&TellListeners);
    }).detach();
  }
  if (q->asking && (!asked || !state->answered.wait_for(lock, state->wait, [q] { return !q->asking; })))
    q->late = true;
  return q->answer;
}

class BackgroundPrintSystem : public PrintSystem {
 public:
  BackgroundPrintSystem(std::shared_ptr<PrintSystem> inner, std::chrono::milliseconds wait)
      : state_(std::make_shared<State>()) {
    state_->inner = std::move(inner);
    state_->wait = wait;
    KeepCodeLoaded();
  }

  std::vector<Printer> Printers() override {
    std::shared_ptr<PrintSystem> inner = state_->inner;
    return Ask<Printer>(state_, &state_->printers, [inner] { return inner->Printers(); });
  }

  std::vector<Media> MediaOf(const std::string& printer) override {
    Question<Media>* q = nullptr;
    {
      std::lock_guard<std::mutex> lock(state_->mutex);
      q = &state_->media[printer];  // a map's elements stay where they are
    }
    std::shared_ptr<PrintSystem> inner = state_->inner;
    return Ask<Media>(state_, q, [inner, printer] { return inner->MediaOf(printer); });
  }

  JobResult Submit(const JobRequest& job) override { return state_->inner->Submit(job); }

  bool Looking() override {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->printers.asking && !state_->printers.answered;
  }

  uint64_t Changes() override {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->told;
  }

 private:
  std::shared_ptr<State> state_;
};

}  // namespace

std::shared_ptr<PrintSystem> MakeBackgroundSystem(std::shared_ptr<PrintSystem> inner, int waitMs) {
  return std::make_shared<BackgroundPrintSystem>(std::move(inner), std::chrono::milliseconds(waitMs));
}

int AddPrintersListener(std::function<void()> changed) {
  std::lock_guard<std::mutex> lock(g_listenersMutex);
  g_listeners[++g_nextListener] = std::move(changed);
  return g_nextListener;
}

void RemovePrintersListener(int id) {
  std::lock_guard<std::mutex> lock(g_listenersMutex);
  g_listeners.erase(id);
}

}  // namespace print
