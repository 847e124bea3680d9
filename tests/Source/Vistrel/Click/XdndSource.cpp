/*
 * Acts as the drag source of a separate X client, dropping a URI list on another client's window
 * by the XDND messages. The constructor opens its own connection and a hidden one-pixel window
 * that owns the selection and receives replies. Drop stamps a server time, takes XdndSelection,
 * then sends enter and position. Pump must then be called repeatedly: it answers the target's
 * status with drop or leave, records XdndFinished, and serves the list when the target asks for
 * it.
 */
#include "XdndSource.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace vistreltest {

XdndSource::XdndSource() {
  display_ = XOpenDisplay(nullptr);
  if (!display_) return;
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.event_mask = PropertyChangeMask;
  // Override-redirect at -10,-10, so no window manager maps or moves it; PropertyChangeMask is
  // what lets ServerTime receive its own property events.
  window_ = XCreateWindow(display_, DefaultRootWindow(display_), -10, -10, 1, 1, 0, CopyFromParent, InputOnly,
                          CopyFromParent, CWOverrideRedirect | CWEventMask, &attributes);
  XFlush(display_);
}

XdndSource::~XdndSource() {
  if (!display_) return;
  XDestroyWindow(display_, window_);
  XCloseDisplay(display_);
}

unsigned long XdndSource::Intern(const char* name) { return XInternAtom(display_, name, False); }

unsigned long XdndSource::ServerTime() {
  // A property change of our own comes back with the server's time.
  XChangeProperty(display_, window_, Intern("DUNSELLOW_TEST_TIME"), XA_STRING, 8, PropModeAppend, nullptr, 0);
  // Appending zero bytes still makes the server send PropertyNotify with its current time;
  // XWindowEvent blocks until that event arrives.
  XEvent e;
  XWindowEvent(display_, window_, PropertyChangeMask, &e);
  return e.xproperty.time;
}

void XdndSource::SendToTarget(unsigned long type, const long (&data)[5]) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.display = display_;
  e.xclient.window = target_;
  e.xclient.message_type = type;
  e.xclient.format = 32;
  for (int i = 0; i < 5; ++i) e.xclient.data.l[i] = data[i];
  XSendEvent(display_, target_, False, NoEventMask, &e);
  XFlush(display_);
}

void XdndSource::Drop(unsigned long target, POINT at, const std::string& uriList) {
  if (!display_) return;
  target_ = target;
  data_ = uriList;
  time_ = ServerTime();
  XSetSelectionOwner(display_, Intern("XdndSelection"), window_, time_);
  // The top byte of l[1] is the protocol version, 5; bit 0 stays clear, so the one type in l[2] is
  // the whole offer.
  const long enter[5] = {long(window_), 5L << 24, long(Intern("text/uri-list")), 0, 0};
  SendToTarget(Intern("XdndEnter"), enter);
  // x goes in the high 16 bits and y in the low: (100, 200) packs to 6553800.
  const long position[5] = {long(window_), 0, (long(at.x) << 16) | (at.y & 0xffff), long(time_),
                            long(Intern("XdndActionCopy"))};
  SendToTarget(Intern("XdndPosition"), position);
  state_ = State::kPositioned;
}

void XdndSource::Pump() {
  if (!display_) return;
  while (XPending(display_)) {
    XEvent e;
    XNextEvent(display_, &e);
    if (e.type == ClientMessage && e.xclient.message_type == Intern("XdndStatus")) {
      // Only the first status after positioning counts, so at most one drop or leave is sent.
      if (state_ != State::kPositioned) continue;
      const long about[5] = {long(window_), 0, long(time_), 0, 0};
      if (e.xclient.data.l[1] & 1) {
        SendToTarget(Intern("XdndDrop"), about);
        state_ = State::kDropped;
      } else {
        SendToTarget(Intern("XdndLeave"), about);
        state_ = State::kRefused;
      }
    } else if (e.type == ClientMessage && e.xclient.message_type == Intern("XdndFinished")) {
      state_ = State::kFinished;
      success_ = (e.xclient.data.l[1] & 1) != 0;
    } else if (e.type == SelectionRequest) {
      const XSelectionRequestEvent& r = e.xselectionrequest;
      XEvent reply{};
      reply.xselection.type = SelectionNotify;
      reply.xselection.display = display_;
      reply.xselection.requestor = r.requestor;
      reply.xselection.selection = r.selection;
      reply.xselection.target = r.target;
      reply.xselection.time = r.time;
      reply.xselection.property = None;
      // A property of None means refusal, given for any other target or a requestor without a
      // property.
      if (r.target == Intern("text/uri-list") && r.property != None) {
        XChangeProperty(display_, r.requestor, r.property, r.target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(data_.data()), int(data_.size()));
        reply.xselection.property = r.property;
        sent_ = true;
      }
      XSendEvent(display_, r.requestor, False, NoEventMask, &reply);
      XFlush(display_);
    }
  }
}

}  // namespace vistreltest
