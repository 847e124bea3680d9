#include "VdlProgramMain.h"

#include <cstdio>

#include "os/AppleEvents.h"
#include "os/Bundle.h"
#include "os/CommandLineServer.h"
#include "qel/QelBackend.h"
#include "qel/QelLayout.h"

namespace Vardel {

std::string ProgramBundleContents(const void* ownSymbol, const char* bundleId) {
  // The bundle holding this program, whatever bundle a parent process named.
  if (auto own = plat::Bundle::Containing(ownSymbol)) return own->ContentsPath();
  if (auto byId = plat::Bundle::WithIdentifier(bundleId)) return byId->ContentsPath();
  return QelGetAppRoot();
}

namespace {

std::string& Unreachable() {
  static std::string reason;
  return reason;
}

}  // namespace

const std::string& UnreachableReason() { return Unreachable(); }

int RunSingleInstanceProgram(const char* bundleId, const char* programName,
                             const std::optional<std::u16string>& commandLine, CQelApp& app,
                             const std::function<void()>& onQuitSignal) {
  plat::CommandLineServer server(bundleId);
  switch (server.ClaimInstance()) {
    case plat::CommandLineServer::Claim::Secondary: {
      if (plat::HandOverCommandLine(bundleId, commandLine.value_or(u""))) return 0;
      const std::string why = plat::CommandSocketProblem(bundleId);
      std::fprintf(stderr, "%s: the running instance did not take the command line%s%s\n", programName,
                   why.empty() ? "" : ": ", why.c_str());
      return 1;
    }
    case plat::CommandLineServer::Claim::Failed: {
      const std::string why = plat::CommandSocketProblem(bundleId);
      Unreachable() = why.empty() ? "its instance lock cannot be taken" : why;
      break;
    }
    case plat::CommandLineServer::Claim::Primary:
      // The start-up text becomes the first 'odoc'; it waits for the handler.
      if (!server.Listen(commandLine)) Unreachable() = server.failure();
      break;
  }
  if (!Unreachable().empty()) {
    // Running all the same, with what this start was given.
    std::fprintf(stderr, "%s: later starts cannot hand their files to this one: %s\n", programName,
                 Unreachable().c_str());
    if (commandLine) plat::AEPost(plat::MakeCommandLineEvent(*commandLine));
  }
  if (!qel::DisplayOpens(programName)) return 1;
  plat::WatchQuitSignals([&app, onQuitSignal] {
    if (onQuitSignal) onQuitSignal();
    app.Quit(0);
  });
  int code = 1;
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
