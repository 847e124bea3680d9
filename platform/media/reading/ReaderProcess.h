#pragma once
// The reading process of one file as a program sees it (Reading.h). Each
// copy of this layer starts the reading program (reader/ReaderMain.cpp)
// once and keeps it; for each file it opens, that program forks a process
// which opens the file, tells who it is, and then reads and decodes it for
// the program, side by side (ReaderService.h). Stop, closing and SIGTERM
// end it at once; the kernel ends it at its budget.
#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "media/Movie.h"
#include "reading/FileInput.h"
#include "reading/MovieFile.h"
#include "reading/ReaderProtocol.h"

namespace media {

// `made` is kept for the life of the process, though the plug-in that
// holds the only pointer to it may be unloaded first: the leak checker is
// told.
void KeptForTheProcess(const void* made);

class ReadingProcess {
 public:
  enum SideIndex { kPictures = 0, kSound = 1 };

  // The file `fd` holds (the caller keeps it), which `path` names, opened
  // by a reading process of its own: 0 with *out set, AVERROR_EXIT once
  // `stop` is set (the process is gone then), kOverBudget when it passed
  // its budget or died, kReaderMissing or kReaderFailed when there is no
  // reading program to start, else why the file cannot be opened.
  static int Start(int fd, const std::string& path, Movie::Pace pace, const std::atomic<bool>* stop,
                   std::shared_ptr<ReadingProcess>* out);
  ~ReadingProcess();
  ReadingProcess(const ReadingProcess&) = delete;
  ReadingProcess& operator=(const ReadingProcess&) = delete;

  const MovieFacts& Facts() const { return facts_; }
  bool DecodesToYuv420() const { return yuv420_; }
  pid_t Pid() const { return pid_; }
  // Why its reads ended for good: 0 while they go on; what the process
  // said (kFileChanged, kPictureTooLarge, ...), kOverBudget once it ended
  // by itself (the kernel ended it at its budget), AVERROR_EXIT once the
  // program ended it.
  int Failure() const { return failure_; }
  // It was ended while it worked on a read given up (Call's `cancel`):
  // the file may be opened anew.
  bool EndedOnCancel() const { return endedOnCancel_; }

  // A request of `side`, answered: 0 with `take` called while the side's
  // shared memory holds the reply's data (checked against the request:
  // its size, the picture's size); AVERROR_EXIT once `stop` or `cancel`
  // is set; else the failure that ended the reads.
  int Call(SideIndex side, reader::Request request, const std::atomic<bool>* stop, const std::atomic<bool>* cancel,
           const std::function<void(const reader::Reply&, const uint8_t*)>& take);

  // Ends the process (for good: every call after it fails), and waits
  // until it has left.
  void End();

 private:
  ReadingProcess() = default;
  static int StartOnce(int fd, const std::string& path, Movie::Pace pace, const std::atomic<bool>* stop,
                       std::shared_ptr<ReadingProcess>* out);
  struct Side {
    // One request of the side at a time: its turn is waited for as long as
    // the request is wanted.
    std::mutex lock;
    std::condition_variable free;
    bool busy = false;
    int socket = -1;
    uint32_t seq = 0;
    int pending = 0;  // replies to requests given up, still to come
    int memory = -1;
    const uint8_t* view = nullptr;
    size_t size = 0;
  };
  // One reply of `side` received (its memory taken over when it comes
  // with one): 1, 0 when none came within `waitMs`, -1 once the process
  // is gone or said what no process of ours says.
  int Receive(Side& side, reader::Reply* reply, int waitMs);
  bool Check(SideIndex side, const reader::Request& request, const reader::Reply& reply, const Side& s) const;
  void Ended(int why);

  Side sides_[2];
  int pidfd_ = -1;
  pid_t pid_ = -1;
  MovieFacts facts_;
  std::atomic<bool> yuv420_{false};
  std::atomic<int> failure_{0};
  std::atomic<bool> endedOnCancel_{false};
  std::once_flag ended_;
};

}  // namespace media
