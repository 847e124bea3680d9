// Dunsellow Playvane: the media player. One instance per user: a second
// start hands its command line to the running player and ends. Files given
// as arguments (the desktop's "Open with") travel as quoted paths, and to a
// running player in a private list (VdlGivenFiles.h).
#include "App.h"
#include "MainFrame.h"
#include "VdlCommandLineText.h"
#include "VdlProgramMain.h"
#include "os/ProgramOptions.h"

namespace {

constexpr plat::ProgramUsage kUsage{"dunsellow-player", "[FILE…]",
                                    "Plays movies and sound recordings, in the order given.\n"
                                    "\n"
                                    "While the player runs, a second start hands it the files it is given.\n"};

}  // namespace

int main(int argc, char** argv) {
  if (std::optional<int> answered = plat::AnswerStandardOptions(argc, argv, kUsage)) return *answered;
  // SIGTERM (the main program ending the player on a module switch) and
  // SIGINT close the window, which stops playing.
  return Vardel::RunSingleInstanceProgram(kPlayvaneBundleId, "Dunsellow Playvane", argc, argv,
                                          theApp, [] {
                                            if (CMainFrame* main = theApp.GetMainFrame(); main && main->IsCreated())
                                              main->Close();
                                          });
}
