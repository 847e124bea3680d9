// The main program's entry. It runs the framework's steps itself because
// SIGTERM and SIGINT must go through the program's quit rule (which may
// swallow them) rather than end the loop unconditionally.
#include <cstdio>
#include <cstdlib>

#include "MediaFolderRecovery.h"
#include "MyQelApp.h"
#include "os/ProgramOptions.h"
#include "qel/QelBackend.h"

namespace {

constexpr plat::ProgramUsage kUsage{
    "dunsellow", "[-MODULE[/COMMAND]]",
    "Photos and movies from your document camera.\n"
    "\n"
    "A command line such as -Capture, -Capture/Record or -Edit opens that\n"
    "module; while the program runs, a second start hands its command line\n"
    "to it and ends.\n"};

}  // namespace

int main(int argc, char** argv) {
  if (std::optional<int> answered = plat::AnswerStandardOptions(argc, argv, kUsage)) return *answered;
  theApp.argc = argc;
  theApp.argv = argv;
  switch (theApp.StartCommandLineServer(argc, argv)) {
    case CMyQelApp::StartRole::HandedOver:
      return 0;
    case CMyQelApp::StartRole::Failed:
      return 1;
    case CMyQelApp::StartRole::Primary:
      break;
  }
  if (!qel::DisplayOpens("Dunsellow")) return 1;
  if (theApp.InitInstance() == 0) {
    theApp.ExitInstance();
    return 1;
  }
  theApp.Run();
  const int code = theApp.ExitInstance();
  if (CCaptureFolderRecovery::Running()) {
    // A recovery the quit did not wait for ends with the process, as a kill
    // would end it (what it leaves is completed at the next start): the
    // program's globals are not torn down under it.
    std::fflush(nullptr);
    std::_Exit(code);
  }
  return code;
}
