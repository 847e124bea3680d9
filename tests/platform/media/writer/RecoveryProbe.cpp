// Another instance's recovery of a folder, as a program of its own (a test
// may run it under another clock): it looks at the folder every 100 ms, as
// the program's recovery looks again, until the file `stop` exists, and
// prints each leftover's outcome at each look on a line: "busy", "movie
// <path>" or "left <why>".
//   recovery_probe <folder> <quiet ms> <stop>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "media/MovieRecovery.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const std::string folder = argv[1];
  const int64_t quietMs = std::atoll(argv[2]);
  while (::access(argv[3], F_OK) != 0) {
    for (const media::RecoveredRecording& r : media::RecoverRecordings(folder, quietMs, {}, quietMs)) {
      if (!r.movie.empty()) std::printf("movie %s\n", r.movie.c_str());
      else if (r.busy) std::printf("busy\n");
      else std::printf("left %s\n", r.why.c_str());
    }
    std::fflush(stdout);
    ::usleep(100000);
  }
  return 0;
}
