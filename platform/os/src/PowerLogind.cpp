// The system's sleep through systemd-logind on the system bus: a delay
// inhibitor while any client is registered (released once the clients were
// told "will sleep", taken again on waking), an idle inhibitor while a
// client holds the machine awake, and the PrepareForSleep signal.
#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "os/Power.h"
#include "os/ProcessTable.h"
#include "qel/QelWideText.h"

namespace plat {

namespace {

// Bus name, object path and interface of the logind manager.
constexpr const char* kLogind = "org.freedesktop.login1";
constexpr const char* kManagerPath = "/org/freedesktop/login1";
constexpr const char* kManager = "org.freedesktop.login1.Manager";

// Connects to the bus only when the first client registers or the first hold is taken, so a
// program with no clients never touches the bus.
class LogindPowerSource : public PowerSource {
 public:
  // Closing the inhibitor descriptors hands them back to logind; the signal is unsubscribed before
  // the connection is released so the callback, which carries this, cannot run later.
  ~LogindPowerSource() override {
    Release(delay_);
    Release(idle_);
    if (bus_ && signal_) g_dbus_connection_signal_unsubscribe(bus_, signal_);
    if (bus_) g_object_unref(bus_);
  }

 protected:
  // Only the delay inhibitor follows membership; the idle one follows holds, which a client drops
  // in its destructor before leaving.
  void ClientsChanged() override {
    if (clients_.empty()) {
      Release(delay_);
      return;
    }
    if (!Connect()) return;
    // The delay_ < 0 test keeps a single inhibitor however many clients join.
    if (delay_ < 0) delay_ = Inhibit("sleep", "Pausing playback and finishing a recording before sleep", "delay");
  }
  void AwakeChanged(bool held, const std::string& why) override {
    if (!held) {
      Release(idle_);
    } else if (Connect() && idle_ < 0) {
      idle_ = Inhibit("idle", why.empty() ? "Playing" : why.c_str(), "block");
    }
  }

 private:
  // Success is remembered in bus_ and failure in failed_, so a missing logind is reported once and
  // never retried.
  bool Connect() {
    if (bus_) return true;
    if (failed_) return false;
    GError* error = nullptr;
    bus_ = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
    if (bus_) {
      // Is logind there at all?
      GVariant* owner = g_dbus_connection_call_sync(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                    "org.freedesktop.DBus", "GetNameOwner", g_variant_new("(s)", kLogind),
                                                    G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
      // GetNameOwner fails when no process owns the name; the connection is then dropped and
      // treated as if there were no bus, with a 2000 ms limit on the wait.
      if (owner) {
        g_variant_unref(owner);
      } else {
        g_object_unref(bus_);
        bus_ = nullptr;
      }
    }
    if (!bus_) {
      failed_ = true;
      std::fprintf(stderr, "%s: no systemd-logind (%s); the system's sleep is not watched\n",
                   QelTerminalText(OwnProgramName()).c_str(),
                   QelTerminalText(error ? error->message : "no system bus").c_str());
      if (error) g_error_free(error);
      return false;
    }
    // Subscribed once, only after a connection succeeds; the callback receives this as its data.
    signal_ = g_dbus_connection_signal_subscribe(bus_, kLogind, kManager, "PrepareForSleep", kManagerPath, nullptr,
                                                 G_DBUS_SIGNAL_FLAGS_NONE, &LogindPowerSource::OnPrepareForSleep,
                                                 this, nullptr);
    return true;
  }

  // A file descriptor that holds the inhibitor until closed; -1 when refused.
  int Inhibit(const char* what, const char* why, const char* mode) {
    GUnixFDList* fds = nullptr;
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
        bus_, kLogind, kManagerPath, kManager, "Inhibit",
        g_variant_new("(ssss)", what, OwnProgramName().c_str(), why, mode),
        G_VARIANT_TYPE("(h)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &fds, nullptr, &error);
    int fd = -1;
    if (reply) {
      gint32 index = -1;
      // The reply carries an index into the returned descriptor list, not the descriptor itself;
      // g_unix_fd_list_get returns a duplicate owned here, while the list's own copy closes when
      // the list is unreferenced.
      g_variant_get(reply, "(h)", &index);
      if (fds) fd = g_unix_fd_list_get(fds, index, nullptr);
      g_variant_unref(reply);
    } else {
      std::fprintf(stderr, "%s: logind refused the %s inhibitor: %s\n", QelTerminalText(OwnProgramName()).c_str(),
                   what, QelTerminalText(error ? error->message : "").c_str());
    }
    if (fds) g_object_unref(fds);
    if (error) g_error_free(error);
    return fd;
  }

  // Resets to -1, so a second call does nothing; it is static because it takes the field by
  // reference.
  static void Release(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }

  static void OnPrepareForSleep(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                GVariant* parameters, gpointer data) {
    auto* self = static_cast<LogindPowerSource*>(data);
    gboolean start = FALSE;
    // The signal carries one boolean: true before sleeping and false after waking.
    g_variant_get(parameters, "(b)", &start);
    if (start) {
      // Clients hear this while the delay inhibitor is still held, so logind waits for them.
      self->Deliver(PowerMessage::kSystemWillSleep);
      // Everyone has finished: the machine may go.
      Release(self->delay_);
    } else {
      self->Deliver(PowerMessage::kSystemHasPoweredOn);
      // Taken again only if clients remain, ready for the next sleep.
      if (!self->clients_.empty() && self->delay_ < 0)
        self->delay_ = self->Inhibit("sleep", "Pausing playback and finishing a recording before sleep", "delay");
    }
  }

  GDBusConnection* bus_ = nullptr;
  guint signal_ = 0;
  bool failed_ = false;
  // Inhibitor descriptors, with -1 meaning none held.
  int delay_ = -1;
  int idle_ = -1;
};

}  // namespace

// Called by CurrentPowerSource when no source has been set.
std::unique_ptr<PowerSource> MakeLogindPowerSource() { return std::make_unique<LogindPowerSource>(); }

}  // namespace plat
