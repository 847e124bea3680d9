// Dunsellow Playvane: the media player. One instance per user: a second
// start hands its command line to the running player and ends. Files given
// as arguments (the desktop's "Open with") travel as quoted paths, and to a
// running player in a private list (VdlGivenFiles.h).
#include <cstdio>
#include <cstdlib>

#include "App.h"
#include "MainFrame.h"
#include "MovieOpener.h"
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
  const int code = Vardel::RunSingleInstanceProgram(kPlayvaneBundleId, "Dunsellow Playvane", argc, argv, theApp, [] {
    if (CMainFrame* main = theApp.GetMainFrame(); main && main->IsCreated()) main->Close();
  });
  if (CMovieOpener::Running() > 0) {
    // An open given up still waits for its reading process to go (one
    // just forked says who it is first): it ends with the process, as a
    // kill would end it, rather than hold the end or have what it uses torn
    // down under it.
    std::fflush(nullptr);
    std::_Exit(code);
  }
  return code;
}
