#pragma once
// The reading process's own work: it opens one file for a program and then
// reads and decodes it for as long as the program uses it, within the
// budget the kernel keeps (OpenBudget.h), answering the requests of each
// side of the file on that side's socket (ReaderProtocol.h). It ends when
// the program lets go of the file, and with the reading program.
#include <string>

#include "media/Movie.h"

namespace media {

struct ServedFile {
  int file = -1;      // the file, opened by the program
  int pictures = -1;  // the sides' sockets
  int sound = -1;
  std::string path;   // its name, which tells FFmpeg its type
  Movie::Pace pace = Movie::Pace::kAsFast;
  // Whether an allocation was refused in this process since it began: an
  // open that ran into the bound is over its budget although FFmpeg
  // passes over much it cannot allocate. Null: none is counted.
  bool (*allocationRefused)() = nullptr;
};

// In a process forked for the file: never returns.
[[noreturn]] void ServeFile(const ServedFile& served);

}  // namespace media
