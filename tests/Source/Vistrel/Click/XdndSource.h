#pragma once
// A drag source of another X client, as a file manager is one: it offers a
// "text/uri-list" and drops it on a window through the X server by the
// XDND protocol (version 5), answering the target's request for the data.
//
//   XdndSource source;
//   source.Drop(xid, POINT{x, y}, "file:///tmp/a.jpg\r\n");
//   user.WaitFor([&] { source.Pump(); return source.Ended(); });
//   EXPECT_TRUE(source.Succeeded());
//
// Pump handles what the target sent so far and never waits; call it from the
// test's wait conditions.
#include <string>

#include "qel/QelTypes.h"

typedef struct _XDisplay Display;

namespace vistreltest {

class XdndSource {
 public:
  XdndSource();  // its own connection to the X server of DISPLAY
  ~XdndSource();
  XdndSource(const XdndSource&) = delete;
  XdndSource& operator=(const XdndSource&) = delete;

  bool Ready() const { return display_ != nullptr; }
  // Enters the top-level X window `target` with the list and moves to the
  // screen point; the drop follows once the target says it takes it.
  void Drop(unsigned long target, POINT at, const std::string& uriList);
  void Pump();
  // The target refused, or finished the drop.
  bool Ended() const { return state_ == State::kRefused || state_ == State::kFinished; }
  // It finished it and said it took the data.
  bool Succeeded() const { return state_ == State::kFinished && success_; }
  // The target asked for the list (a refused drop may never ask).
  bool DataSent() const { return sent_; }

 private:
  enum class State { kIdle, kPositioned, kDropped, kRefused, kFinished };
  void SendToTarget(unsigned long type, const long (&data)[5]);
  unsigned long ServerTime();
  unsigned long Intern(const char* name);

  Display* display_ = nullptr;
  unsigned long window_ = 0;
  unsigned long target_ = 0;
  unsigned long time_ = 0;
  std::string data_;
  State state_ = State::kIdle;
  bool success_ = false;
  bool sent_ = false;
};

}  // namespace vistreltest
