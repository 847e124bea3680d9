/*
 * Checks the reader program's path with access() and, when the reader is missing or not
 * executable, shows the warning once from an idle callback.
 */
#include "ReadingCheck.h"

#include <glib.h>
#include <unistd.h>

#include "DlgWarning.h"
#include "media/Reading.h"
#include "qel/QelWideText.h"

std::u16string MissingReaderMessage(const std::string& path) {
  if (!path.empty() && ::access(path.c_str(), X_OK) == 0) return {};
  const std::u16string named = QelIsolatedName(QelFromUTF8(path.empty() ? media::ReaderProgramName() : path));
  // A path that exists but cannot be executed reads "cannot be run"; a missing file or an empty
  // path reads "is missing".
  return u"The installation of Dunsellow is incomplete: its movie reader " + named +
         (!path.empty() && ::access(path.c_str(), F_OK) == 0 ? u" cannot be run" : u" is missing") +
         u", so no movie or sound file can be shown, played or checked. The movies themselves are not changed. "
         u"Install Dunsellow again.";
}

void TellWhenReaderIsMissing(WindowRef parent) {
  const std::u16string message = MissingReaderMessage(media::ReaderProgramPath());
  if (message.empty()) return;
  struct Told {
    WindowRef parent;
    std::u16string message;
  };
  // The parent and a copy of the message go on the heap because this function returns before the
  // callback runs; the callback frees them and returns G_SOURCE_REMOVE, so the box shows once.
  g_idle_add(
      [](gpointer data) -> gboolean {
        auto* told = static_cast<Told*>(data);
        vMessageBox(told->parent, told->message.c_str(), u"", kWarnOK);
        delete told;
        return G_SOURCE_REMOVE;
      },
      new Told{parent, message});
}
