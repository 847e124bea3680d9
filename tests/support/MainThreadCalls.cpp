/*
 * A custom GSource on the default context runs closures that other threads queue. Call pushes a
 * shared Pending under the mutex and only wakes the context. Prepare and Check report whether the
 * queue holds anything, and Dispatch runs one closure per turn. The condition variable tells the
 * waiting caller once its done flag is set. The running flag, set under the same lock as the pop,
 * decides whether a caller that ran out of patience may withdraw its call.
 */
#include "MainThreadCalls.h"

#include <algorithm>

namespace testenv {

struct MainThreadCalls::Pending {
  std::function<void()> fn;
  bool running = false, done = false;
};

struct MainThreadCalls::Source {
  GSource base;
  MainThreadCalls* owner;
};

gboolean MainThreadCalls::Prepare(GSource* source, gint* timeout) {
  *timeout = -1;
  // No deadline of its own: the loop sleeps until g_main_context_wakeup or another source rouses
  // it.
  return reinterpret_cast<Source*>(source)->owner->HasPending();
}

gboolean MainThreadCalls::Check(GSource* source) { return reinterpret_cast<Source*>(source)->owner->HasPending(); }

gboolean MainThreadCalls::Dispatch(GSource* source, GSourceFunc, gpointer) {
  reinterpret_cast<Source*>(source)->owner->RunOne();
  // One call per dispatch; the source stays attached, so the rest run on later turns or in a
  // nested loop.
  return G_SOURCE_CONTINUE;
}

MainThreadCalls::MainThreadCalls(int priority) : context_(g_main_context_default()) {
  // Static, because GLib keeps the pointer to this table for the source's whole life.
  static GSourceFuncs funcs = {Prepare, Check, Dispatch, nullptr, nullptr, nullptr};
  source_ = g_source_new(&funcs, sizeof(Source));
  reinterpret_cast<Source*>(source_)->owner = this;
  g_source_set_priority(source_, priority);
  // A call may open a dialog whose loop must take the next call.
  g_source_set_can_recurse(source_, TRUE);
  g_source_set_name(source_, "test script calls");
  g_source_attach(source_, context_);
}

MainThreadCalls::~MainThreadCalls() {
  g_source_destroy(source_);
  g_source_unref(source_);
}

bool MainThreadCalls::Call(const std::function<void()>& fn, std::chrono::seconds patience) {
  // Shared, so the caller can still read done after RunOne has popped the call.
  auto call = std::make_shared<Pending>();
  call->fn = fn;
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(call);
  }
  g_main_context_wakeup(context_);
  std::unique_lock lock(mutex_);
  if (cv_.wait_for(lock, patience, [&] { return call->done; })) return true;
  // Not running means still queued, since the pop and the flag change under one lock, so the erase
  // always finds it.
  if (!call->running) {
    queue_.erase(std::find(queue_.begin(), queue_.end(), call));
    return false;
  }
  // Already taken by the GTK thread, so the caller waits without limit for it to end.
  cv_.wait(lock, [&] { return call->done; });
  return true;
}

bool MainThreadCalls::HasPending() {
  std::lock_guard lock(mutex_);
  return !queue_.empty();
}

void MainThreadCalls::RunOne() {
  std::shared_ptr<Pending> call;
  {
    std::lock_guard lock(mutex_);
    if (queue_.empty()) return;
    call = queue_.front();
    queue_.pop_front();
    call->running = true;
  }
  call->fn();
  {
    std::lock_guard lock(mutex_);
    call->done = true;
  }
  // Every waiter wakes, and each checks only its own call's done.
  cv_.notify_all();
}

}  // namespace testenv
