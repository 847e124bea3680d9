#pragma once
// The entry of a program that runs once per user (the viewer, the player):
// a second start hands its command line to the running instance and ends;
// the first listens for command lines, which reach it as 'odoc' events once
// its start-up has installed the handler, then runs the application until
// it quits. SIGTERM and SIGINT call `onQuitSignal`, then end the loop.
#include <functional>
#include <optional>
#include <string>

#include "qel/QelApp.h"

namespace Vardel {

// The Contents folder of the bundle that holds the program (found from one
// of its own symbols), else of the bundle with that identifier, else the
// toolkit's application root.
std::string ProgramBundleContents(const void* ownSymbol, const char* bundleId);

// The exit code of the program. Its arguments become its command line (see
// CommandForStart). When the instance cannot listen for command lines, it
// still gets its own (as its first 'odoc') and says on standard error why
// later starts cannot reach it.
int RunSingleInstanceProgram(const char* bundleId, const char* programName, int argc, char** argv, CQelApp& app,
                             const std::function<void()>& onQuitSignal);

// Why later starts cannot hand this instance their command lines, said for
// a person; empty while it listens.
const std::string& UnreachableReason();

}  // namespace Vardel
