#pragma once
// Reads the confirm dialog's preview pictures on a thread of its own, so
// the dialog shows at once whatever the number or size of the files: only
// the pictures asked for are read (the one shown and the next), each at the
// preview's size through the reduced-size decode. Each picture read is
// announced to a window by a posted message (dropped with the window, and
// carrying no code of this bundle, which may be unloaded by then); the
// window takes the pictures on its own thread.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "CQelStringW.h"
#include "qel/QelTypes.h"

class CEmailPreviewReader {
 public:
  // Posted to the window given when a picture has been read.
  static constexpr uint32_t kMsgPictureRead = 2140;

  struct Source {
    CQelStringW path;
    bool movie = false;
  };
  // A file's index and its 24-bit DIB fitted into the box, null when the
  // file gives no picture; the DIB is the taker's to delete.
  using Read = std::pair<int32_t, unsigned char*>;

  CEmailPreviewReader(std::vector<Source> sources, SIZE box, WindowRef window);
  // Gives up the movie being opened, waits for its thread and drops what
  // was not taken.
  ~CEmailPreviewReader();
  CEmailPreviewReader(const CEmailPreviewReader&) = delete;
  CEmailPreviewReader& operator=(const CEmailPreviewReader&) = delete;

  // The files wanted now, most wanted first; replaces what was wanted.
  // A file already read is not read again until forgotten.
  void Want(std::vector<int32_t> order);
  // The taker let go of that file's picture: it may be read again.
  void Forget(int32_t index);
  // The pictures read since the last call, in the order they were read.
  std::vector<Read> Take();
  // Reads nothing more: the movie being opened gives up at once (a slow
  // disk, or a file that takes long, holds no dialog that is going).
  void Stop();

 private:
  void Run();

  const std::vector<Source> m_sources;
  const SIZE m_box;
  const WindowRef m_window;
  std::mutex m_lock;
  std::condition_variable m_wake;
  std::vector<int32_t> m_wanted;
  std::set<int32_t> m_read;
  std::vector<Read> m_done;
  bool m_bStop = false;
  std::atomic<bool> m_giveUp{false};  // the open under way gives up
  std::thread m_thread;
};
