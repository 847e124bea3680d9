/*
 * Runs a program as one instance per bundle identifier. A CommandLineServer decides whether this
 * start is primary, secondary, or could not claim the instance lock. A secondary start hands its
 * command line over and exits. The other two build their own command line, record in a
 * function-local static why later starts cannot reach them, then run the CQelApp loop with quit
 * signals routed to app.Quit. UnreachableReason exposes that static read-only.
 */
#include "VdlProgramMain.h"

#include <cstdio>

#include "AssetListFile.h"
#include "VdlGivenFiles.h"
#include "os/AppleEvents.h"
#include "os/Bundle.h"
#include "os/CommandLineServer.h"
#include "qel/QelBackend.h"
#include "qel/QelLayout.h"
#include "qel/QelWideText.h"

namespace Vardel {

std::string ProgramBundleContents(const void* ownSymbol, const char* bundleId) {
  // The bundle holding this program, whatever bundle a parent process named.
  if (auto own = plat::Bundle::Containing(ownSymbol)) return own->ContentsPath();
  // The bundle is looked up by identifier only when no bundle contains the symbol; the toolkit's
  // root comes last.
  if (auto byId = plat::Bundle::WithIdentifier(bundleId)) return byId->ContentsPath();
  return QelGetAppRoot();
}

namespace {

// The string is created on first use; while it stays empty, later starts can reach this instance.
std::string& Unreachable() {
  static std::string reason;
  return reason;
}

}  // namespace

const std::string& UnreachableReason() { return Unreachable(); }

int RunSingleInstanceProgram(const char* bundleId, const char* programName, int argc, char** argv, CQelApp& app,
                             const std::function<void()>& onQuitSignal) {
  plat::CommandLineServer server(bundleId);
  StartCommand start;
  switch (server.ClaimInstance()) {
    case plat::CommandLineServer::Claim::Secondary: {
      start = CommandForStart(argc, argv, programName, StartFor::RunningInstance);
      // A successful hand-over ends this start with 0; an absent text is sent as an empty string.
      if (plat::HandOverCommandLine(bundleId, start.text.value_or(u""))) return 0;
      if (!start.list.empty()) ORVGF::RemoveAssetList(start.list);  // nobody will read it
      const std::string why = plat::CommandSocketProblem(bundleId);
      std::fprintf(stderr, "%s: the running instance did not take the command line%s%s\n", programName,
                   why.empty() ? "" : ": ", QelTerminalText(why).c_str());
      return 1;
    }
    case plat::CommandLineServer::Claim::Failed: {
      start = CommandForStart(argc, argv, programName, StartFor::Self);
      const std::string why = plat::CommandSocketProblem(bundleId);
      // A fallback reason is stored when the socket reports none, so the emptiness test below
      // still sees the failure.
      Unreachable() = why.empty() ? "its instance lock cannot be taken" : why;
      break;
    }
    case plat::CommandLineServer::Claim::Primary:
      start = CommandForStart(argc, argv, programName, StartFor::Self);
      // The start-up text becomes the first 'odoc'; it waits for the handler.
      if (!server.Listen(start.text)) Unreachable() = server.failure();
      break;
  }
  if (!Unreachable().empty()) {
    // Running all the same, with what this start was given.
    std::fprintf(stderr, "%s: later starts cannot hand their files to this one: %s\n", programName,
                 QelTerminalText(Unreachable()).c_str());
    // The instance posts its own command-line event, since no listener will deliver it.
    if (start.text) plat::AEPost(plat::MakeCommandLineEvent(*start.text));
  }
  // Without a display nothing runs, and a written list is removed because no instance will read
  // it.
  if (!qel::DisplayOpens(programName)) {
    if (!start.list.empty()) ORVGF::RemoveAssetList(start.list);  // nobody will read it
    return 1;
  }
  plat::WatchQuitSignals([&app, onQuitSignal] {
    if (onQuitSignal) onQuitSignal();
    app.Quit(0);
  });
  int code = 1;
  // A zero from InitInstance means start-up failed: ExitInstance still runs, but the exit code
  // stays 1.
  if (app.InitInstance() != 0) {
    app.Run();
    code = app.ExitInstance();
  } else {
    app.ExitInstance();
  }
  plat::StopQuitSignals();
  return code;
}

}  // namespace Vardel
