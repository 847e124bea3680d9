/*
 * Hands a message to the desktop's mail program, or records it when the recorder is chosen. In the
 * recorder case the hand-off is finished before Compose returns, with the status last set by
 * SetRecorderStatus. Otherwise Compose spawns xdg-email with the arguments from XdgEmailArguments,
 * and a GLib child watch finishes the hand-off when the helper exits. That watch runs on the
 * default main context, so a main loop must run there for a spawned hand-off to leave kRunning.
 * The recorded messages and the recorder status are shared across threads under g_mutex.
 */
#include "mail/Composer.h"

#include <glib.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include <sys/wait.h>

#include "qel/QelWideText.h"

namespace mail {

namespace {

// Guards both g_recorded and g_recorderStatus.
std::mutex g_mutex;
std::vector<Message> g_recorded;
int g_recorderStatus = 0;

bool UseRecorder() {
  // DUNSELLOW_MAIL wins when it is exactly "record" or "xdg-email"; any other value falls through
  // to the QEL_BACKEND test.
  if (const char* forced = std::getenv("DUNSELLOW_MAIL")) {
    if (std::strcmp(forced, "record") == 0) return true;
    if (std::strcmp(forced, "xdg-email") == 0) return false;
  }
  const char* backend = std::getenv("QEL_BACKEND");
  return backend && std::strcmp(backend, "headless") == 0;
}

// A subject goes into a header line: a file name's control characters
// (ESC, a line break) and bytes that are not UTF-8 go in as U+FFFD.
Message WithHeaderSubject(const Message& message) {
  Message sent = message;
  sent.subject = QelToUTF8(QelDisplayName(QelFromUTF8(message.subject)));
  return sent;
}

// Keeps the hand-off alive until the helper has been reaped.
struct Watch {
  std::shared_ptr<Handoff> handoff;
};

// A child killed by a signal has no exit code, so its status stays -1 and the user sees the
// default "ended with error -1" text.
void ChildEnded(GPid pid, gint waitStatus, gpointer data) {
  auto* watch = static_cast<Watch*>(data);
  int status = -1;
  if (WIFEXITED(waitStatus)) status = WEXITSTATUS(waitStatus);
  g_spawn_close_pid(pid);
  watch->handoff->Finish(status, status == 0 ? std::string() : DescribeXdgEmailStatus(status));
  // Freeing the Watch drops its reference, which may be the last one to the hand-off.
  delete watch;
}

}  // namespace

void Handoff::Finish(int status, std::string error) {
  // error_ is written before state_ is stored, so a reader that sees a final state also sees the
  // error text.
  error_ = std::move(error);
  status_.store(status);
  state_.store(status == 0 ? kHanded : kFailed);
}

std::vector<std::string> XdgEmailArguments(const Message& message) {
  // Only the subject is cleaned for the header line; the body and the attachment paths are passed
  // as they are, one --attach per file.
  std::vector<std::string> args{"--utf8", "--subject", WithHeaderSubject(message).subject, "--body", message.body};
  for (const std::string& file : message.attachments) {
    args.push_back("--attach");
    args.push_back(file);
  }
  return args;
}

std::string DescribeXdgEmailStatus(int status) {
  switch (status) {
    case 0: return std::string();
    case 1: return "the mail program was asked in a way it does not understand";
    case 2: return "an attachment could not be found";
    case 3: return "no mail program is set up on this desktop";
    case 4: return "the mail program could not open the new message";
    case 5: return "an attachment could not be read";
    default: return "the mail program ended with error " + std::to_string(status);
  }
}

std::shared_ptr<Handoff> Compose(const Message& message) {
  auto handoff = std::make_shared<Handoff>();
  if (UseRecorder()) {
    int status;
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      g_recorded.push_back(WithHeaderSubject(message));
      status = g_recorderStatus;
    }
    handoff->Finish(status, DescribeXdgEmailStatus(status));
    return handoff;
  }
  std::vector<std::string> args = XdgEmailArguments(message);
  std::vector<char*> argv;
  // argv points into args, so args must outlive the g_spawn_async call.
  argv.push_back(const_cast<char*>("xdg-email"));
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  GPid pid = 0;
  GError* error = nullptr;
  // DO_NOT_REAP_CHILD is required for g_child_watch_add to collect the exit status, and stdin from
  // /dev/null keeps the helper from reading ours.
  const auto flags = GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDIN_FROM_DEV_NULL);
  if (!g_spawn_async(nullptr, argv.data(), nullptr, flags, nullptr, nullptr, &pid, &error)) {
    // A missing program is told apart from other spawn failures so that the user can be told what
    // to install.
    const bool missing = error && g_error_matches(error, G_SPAWN_ERROR, G_SPAWN_ERROR_NOENT);
    handoff->Finish(-1, missing ? std::string("xdg-email (from xdg-utils) is not installed")
                                : std::string("xdg-email could not be started: ") + (error ? error->message : "?"));
    g_clear_error(&error);
    return handoff;
  }
  // The Watch holds a shared_ptr, so the hand-off outlives a caller that drops its own pointer;
  // ChildEnded deletes the Watch.
  g_child_watch_add(pid, &ChildEnded, new Watch{handoff});
  return handoff;
}

std::vector<Message> RecordedMessages() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_recorded;
}

void ClearRecordedMessages() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_recorded.clear();
}

void SetRecorderStatus(int status) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_recorderStatus = status;
}

}  // namespace mail
