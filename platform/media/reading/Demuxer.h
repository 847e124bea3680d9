#pragma once
// One demuxer of a movie file from outside, shared by the readers of its
// streams: the picture and the sound are read on threads of their own, and
// the file is opened and checked once. Each stream taken has a queue that
// whichever reader reads the file fills; a reader takes its packets from
// there and reads the file (under its lock) only when its queue is empty.
// A seek for one stream costs the other readers nothing: the file is taken
// back no later than what they hold (unless one lies far behind, which then
// finds its own way back when it reads on), and the packets read again for
// them are dropped. A queue that outgrows its bound (its reader far behind
// the other, or gone quiet) is dropped whole; when its reader comes back
// the file is taken back to where that reader was, or, where the others
// have read far past it, that reader goes on through a demuxer of its own
// over the same file (a save reads the sound at once and the pictures as
// they are encoded): neither waits for the other, nor reads for it.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/FFmpeg.h"
#include "reading/FileInput.h"

namespace media {

class Demuxer {
 public:
  Demuxer();
  ~Demuxer();
  Demuxer(const Demuxer&) = delete;
  Demuxer& operator=(const Demuxer&) = delete;

  // Opens the file `fd` holds (taken over), which `path` names, as `stamp`
  // found it (FileInput.h), and reads its streams' information; its tables
  // are checked unless `tablesChecked`. `stop`, when given, makes the open
  // and every read after it give up once it is set (AVERROR_EXIT); it must
  // outlive the demuxer's use. 0 or an FFmpeg error.
  int Open(int fd, const FileStamp& stamp, const std::string& path, bool tablesChecked,
           const std::atomic<bool>* stop);
  void Close();
  // The streams, to describe them; packets are read through Next only.
  AVFormatContext* Format() const { return fmt_; }

  // The packets of `stream` are kept for its reader from now on (those of
  // streams nobody took are not even read where the container allows).
  void Take(int stream);
  // The next packet of `stream`: 0, AVERROR_EOF at the end, or an error.
  int Next(int stream, AVPacket* packet);
  // The next packets of `stream` come from its key frame at or before
  // `timestamp` (its time base), or from where the container lands when no
  // key frame is near. 0 or an FFmpeg error.
  int Seek(int stream, int64_t timestamp);

 private:
  // Where a packet lies: its decoding time (else its showing time) and its
  // place in the file, either of which may be unknown.
  struct Mark {
    bool set = false;
    int64_t ts = AV_NOPTS_VALUE;
    int64_t pos = -1;
  };
  // A reader's demuxer of its own: its reader's alone.
  struct Own {
    AVFormatContext* fmt = nullptr;
    Mark handed;
    bool skipping = false;  // up to `handed`
    AVPacket* found = nullptr;  // the key frame its last seek found
    ~Own();
  };
  struct Lane {
    bool taken = false;
    std::unique_ptr<Own> own;  // set once, under queueLock_
    std::deque<AVPacket*> queue;
    size_t bytes = 0;
    Mark held;    // the last packet queued or handed out
    Mark handed;  // the last packet handed out
    int64_t from = AV_NOPTS_VALUE;  // where its last seek asked for
    bool skipping = false;  // the file was taken back: packets up to `held` come again
    bool lost = false;      // its queue was dropped: read again from `handed` when it asks
  };
  static Mark MarkOf(const AVPacket* packet);
  static bool AtOrBefore(const Mark& packet, const Mark& mark);

  // Under queueLock_.
  void Route(AVPacket* packet);
  void Drop(Lane& lane);
  // Under readLock_: the file taken back for `stream` to `timestamp` or
  // earlier, as the others' readers need; `keep` what its own reader was
  // handed (a lost lane's way back), else its reader starts anew there.
  int Reposition(int stream, int64_t timestamp, bool keep);
  // The earliest of `timestamp` and what the other streams' readers hold,
  // in `stream`'s time base; a reader far behind it is left to find its
  // own way back when `leaveFarBehind`. Under queueLock_.
  int64_t NoLaterThanOthers(int stream, int64_t timestamp, bool leaveFarBehind);
  // Another reader has read far past `timestamp` (`stream`'s time base).
  bool OthersFarAhead(int stream, int64_t timestamp);
  // Its reader goes on through a demuxer of its own, from `handed` on.
  // Under readLock_.
  int Detach(int stream);
  int NextOwn(Own& own, int stream, AVPacket* packet);
  // Steps back from `timestamp` until the first packet of `stream` after
  // `place` is a key frame, which goes to `found`; the others' packets read
  // meanwhile go to `others`.
  int KeyFrameSearch(AVFormatContext* fmt, int stream, int64_t timestamp, const std::function<int(int64_t)>& place,
                     const std::function<void(AVPacket*)>& others, const std::function<void(AVPacket*)>& found);
  static int SeekNear(AVFormatContext* fmt, int stream, int64_t timestamp);

  std::mutex readLock_;   // the file: reads and seeks
  std::mutex queueLock_;  // the lanes
  AVFormatContext* fmt_ = nullptr;
  ff::PacketPtr packet_;
  std::vector<Lane> lanes_;
  int64_t slackUs_ = 0;
};

}  // namespace media
