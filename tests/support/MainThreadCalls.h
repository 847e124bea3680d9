#pragma once

#include <glib.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace testenv {

// Calls handed from a script's thread to the GTK thread's loop. The script's
// thread touches no GLib state but the loop's wake-up: a source attached
// from a second thread edits the loop's lists under GLib's own locks, which
// the thread sanitizer cannot see, so it reported races that were none.
class MainThreadCalls {
 public:
  // On the GTK thread; the calls run at `priority` in its default loop,
  // nested loops (a dialog's) included.
  explicit MainThreadCalls(int priority);
  ~MainThreadCalls();
  MainThreadCalls(const MainThreadCalls&) = delete;
  MainThreadCalls& operator=(const MainThreadCalls&) = delete;

  // Runs `fn` on the GTK thread and waits for it. False when the loop did
  // not take it within `patience` (it is then not run at all); once taken
  // it is waited for to its end.
  bool Call(const std::function<void()>& fn, std::chrono::seconds patience);

 private:
  struct Pending;
  struct Source;
  static gboolean Prepare(GSource* source, gint* timeout);
  static gboolean Check(GSource* source);
  static gboolean Dispatch(GSource* source, GSourceFunc, gpointer);
  bool HasPending();
  void RunOne();

  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::shared_ptr<Pending>> queue_;
  GMainContext* context_ = nullptr;
  GSource* source_ = nullptr;
};

}  // namespace testenv
