// A program of the tests' that reads a file through its own reading program
// and then waits to be ended: `reading-client open|play FILE` opens it (and
// plays it), says "ready" on standard output and waits; `reading-client
// opening FILE` says "ready" and opens it, however long that takes.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "media/Movie.h"
#include "media/Player.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const char* role = argv[1];
  media::Movie movie;
  media::Player player;
  if (std::strcmp(role, "opening") == 0) {
    std::printf("ready\n");
    std::fflush(stdout);
    movie.Open(argv[2]);
  } else if (std::strcmp(role, "open") == 0) {
    media::Frame first;
    if (movie.Open(argv[2]) != 0 || movie.FrameAt(0, first) != 0) return 3;
  } else if (std::strcmp(role, "play") == 0) {
    if (player.Open(argv[2]) != 0) return 3;
    player.SetLoop(true);
    player.Play();
  } else {
    return 2;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  for (;;) ::pause();
}
