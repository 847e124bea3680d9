// Dunsellow Vistrel: the photo viewer. One instance per user: a second start
// hands its command line to the running viewer and ends.
#include "App.h"
#include "CmdLineProcessor.h"
#include "MainFrame.h"
#include "VdlProgramMain.h"
#include "os/ProgramOptions.h"

namespace {

constexpr plat::ProgramUsage kUsage{"dunsellow-viewer", "[FILE|FOLDER…]",
                                    "Shows photos (JPEG, PNG and BMP) with zoom, turns and full screen.\n"
                                    "\n"
                                    "One photo given shows the photos of its folder, starting with it;\n"
                                    "a folder given shows its photos;\n"
                                    "while the viewer runs, a second start shows the photos it is given.\n"};

}  // namespace

int main(int argc, char** argv) {
  if (std::optional<int> answered = plat::AnswerStandardOptions(argc, argv, kUsage)) return *answered;
  theApp.argc = argc;
  theApp.argv = argv;
  // SIGTERM (the main program ending the viewer on a module switch) and
  // SIGINT close the window, which stops the readers.
  return Vardel::RunSingleInstanceProgram(kVistrelBundleId, "Dunsellow Vistrel", argc, argv,
                                          theApp, [] {
                                            if (CMainFrame* main = theApp.GetMainFrame(); main && main->IsCreated())
                                              main->Close();
                                          });
}
