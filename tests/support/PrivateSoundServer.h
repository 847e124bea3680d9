#pragma once
// A private PulseAudio server for a test process or a benchmark: a null sink
// "nul" its only output (its monitor "nul.monitor" hears what is played),
// on a socket of its own, so nothing reaches the machine's speakers and
// nothing of the user's sound setting counts.
#include <string>

namespace testenv {

// Starts `pulseaudio` in `folder` (which must exist) and waits for its
// socket; the server ends with the process that started it. "unix:<socket>",
// what PULSE_SERVER must say to reach it, or empty when it did not start.
std::string StartSoundServer(const std::string& folder);

// Once per process, in a fresh folder of the temporary one (TMPDIR);
// points PULSE_SERVER at it.
// false when no server could be started (pulseaudio not installed).
bool StartPrivateSoundServer();

}  // namespace testenv
