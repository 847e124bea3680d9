// The bundle's one exported symbol; the albums find it by name.
#include "MailEntry.h"
#include "ORVMovie.h"

extern "C" __attribute__((visibility("default"))) int OrvMailDlg(NuvoDLGPARAM* param, void* module) {
  // The preview of a movie reads it through the movie reader: it loads
  // while the dialog comes up.
  StartMovieReading();
  return DoMailDlg(param, module);
}
