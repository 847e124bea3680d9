#pragma once
// How long the picture stands still where it should move on: at each wrap
// of a looping movie and after each Play that follows a Pause, the first
// resume of a fresh player included. Measured from outside, as a viewer
// sees it: one pixel of the window turns from white to black and back with
// every picture (a box that changes each frame), another flashes at the
// start of every second, and the player is paused and played again with
// Space typed into its window. Its sound is recorded too, to see that the
// picture still comes with it.
#include <string>
#include <vector>

#include "SyncRig.h"

namespace avsync {

struct StallResult {
  bool ok = false;
  std::string note;          // what went wrong, when not ok
  double frameMs = 0;        // one picture's period
  std::vector<double> wraps;    // ms: the longest the picture stood around each wrap
  std::vector<double> resumes;  // ms: from each Play to the next picture, in turn
  Result sync;                  // the beep of each second against its flash
};

// A movie of `seconds` at 30 pictures a second for the loops (made once).
std::string MakeLoopMovie(const std::string& dir, int seconds);

// Plays `movie` in a loop in the player (`player` "ours" at `playerPath`,
// or "mpv"): paused and played again once, then `wraps` wraps untouched,
// then paused and played again six times.
StallResult MeasureStalls(const std::string& player, const std::string& playerPath, const std::string& movie,
                          int movieSeconds, int wraps, ScreenRig& screen, const std::string& server,
                          const std::string& scratch);

}  // namespace avsync
