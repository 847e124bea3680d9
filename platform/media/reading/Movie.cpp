#include "media/Movie.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <thread>
#include <tuple>

extern "C" {
#include <libavutil/error.h>
}

#include "media/Reading.h"
#include "reading/FileInput.h"
#include "reading/MovieFile.h"
#include "reading/OpenBudget.h"
#include "reading/ReaderProcess.h"
#include "reading/ReaderProtocol.h"

namespace media {

namespace {

using reader::Op;
using reader::Reply;
using reader::Request;

// A file changed within this before a failed open may be one still being
// written: it is watched that long for a change.
constexpr auto kQuiet = std::chrono::seconds(2);
constexpr auto kLook = std::chrono::milliseconds(10);
// The picture that takes a new reading process to where the last one was.
constexpr Size kPlacing{16, 16};

// out[i] = table[in[i]] for n bytes; eight loads in flight per step.
void TableCopy(const uint8_t* in, uint8_t* out, size_t n, const uint8_t* table) {
  if (!table) {
    std::memcpy(out, in, n);
    return;
  }
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint8_t a = table[in[i]], b = table[in[i + 1]], c = table[in[i + 2]], d = table[in[i + 3]];
    uint8_t e = table[in[i + 4]], f = table[in[i + 5]], g = table[in[i + 6]], h = table[in[i + 7]];
    out[i] = a, out[i + 1] = b, out[i + 2] = c, out[i + 3] = d;
    out[i + 4] = e, out[i + 5] = f, out[i + 6] = g, out[i + 7] = h;
  }
  for (; i < n; ++i) out[i] = table[in[i]];
}

bool Stopped(const std::atomic<bool>* stop) { return stop && stop->load(); }

// One reading process a file at a time: whoever opens a file that one
// reads already (the album's thumbnail and the editor's picture of the
// same movie) reads through it, and whoever opens it while another's open
// of it is under way waits for that one.
using FileKey = std::tuple<dev_t, ino_t, off_t, time_t, long>;
FileKey KeyOf(const FileStamp& s) {
  return {s.device, s.inode, s.size, s.modified.tv_sec, s.modified.tv_nsec};
}

struct Opening {
  bool done = false;
  int result = 0;
};

struct Registry {
  std::mutex mutex;
  std::condition_variable changed;
  std::map<FileKey, std::weak_ptr<ReadingProcess>> open;
  std::map<FileKey, std::shared_ptr<Opening>> opening;
};

Registry& TheRegistry() {
  // Kept for the life of the process, as the reading program is.
  static Registry* registry = [] {
    Registry* made = new Registry;
    KeptForTheProcess(made);
    return made;
  }();
  return *registry;
}

// The file `path` names as it stands: false when there is none.
bool StampOfPath(const std::string& path, FileStamp* stamp) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  *stamp = FileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim};
  return true;
}

// Whether the file at `path` is still being written: it changed since
// `before`, or changes within a moment of its last change.
bool StillBeingWritten(const std::string& path, const FileStamp& before, const std::atomic<bool>* stop) {
  FileStamp now;
  if (!StampOfPath(path, &now)) return false;
  if (!(now == before)) return true;
  const auto modified = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(now.modified.tv_sec) + std::chrono::nanoseconds(now.modified.tv_nsec)));
  const auto quietAt = modified + kQuiet;
  while (std::chrono::system_clock::now() < quietAt && !Stopped(stop)) {
    std::this_thread::sleep_for(kLook);
    FileStamp later;
    if (!StampOfPath(path, &later)) return false;
    if (!(later == now)) return true;
  }
  return false;
}

// Errors that say nothing of the file's content.
bool SaysNothingOfTheFile(int err) {
  return err == AVERROR_EXIT || err == AVERROR(ENOENT) || err == AVERROR(EACCES) || err == AVERROR(EPERM) ||
         err == AVERROR(ENAMETOOLONG) || err == AVERROR(EINVAL) || err == kReaderMissing || err == kReaderFailed;
}

bool SameMovie(const MovieFacts& a, const MovieFacts& b) {
  return a.hasVideo == b.hasVideo && a.hasSound == b.hasSound && a.natural == b.natural &&
         a.video.size == b.video.size && a.duration == b.duration && a.soundRate == b.soundRate &&
         a.soundChannels == b.soundChannels && a.video.type == b.video.type && a.sound.format == b.sound.format;
}

}  // namespace

struct Movie::Impl {
  std::string path;
  bool open = false;
  int openError = 0;
  Pace pace = Pace::kAsFast;
  const std::atomic<bool>* stop = nullptr;
  const std::atomic<bool>* cancel = nullptr;
  // The file read in this process (fuzzing), or by its reading process,
  // which either side may find ended and take anew (under `lock`).
  std::unique_ptr<MovieFile> local;
  mutable std::mutex lock;
  std::shared_ptr<ReadingProcess> remote;
  int failure = 0;  // ours, once a reading process could not be had again
  MovieFacts facts;  // as the open found them; a process taken anew has the same
  // Where each side was, for a reading process that takes over: each
  // written by its own side's thread.
  std::atomic<bool> pictureGiven{false};
  std::atomic<int64_t> pictureAt{0};
  std::atomic<bool> soundPlaced{false};
  std::atomic<int64_t> soundFrom{0};    // 600ths
  std::atomic<int64_t> soundFrames{0};  // read since

  // The reading process of the file (opening it, or reading through the
  // one that reads it already): 0 with *out set, or why not.
  int OpenRemote(int fd, std::shared_ptr<ReadingProcess>* out);
  std::shared_ptr<ReadingProcess> Process() const {
    std::lock_guard hold(lock);
    return remote;
  }
  // A new reading process for the file, where `ended` ended for a reason
  // of its own (the file changed, or a read given up while it still worked
  // on it) and is still the movie's; false when there is none to be had,
  // with `failure` set. Under `lock`.
  bool ReopenLocked(const std::shared_ptr<ReadingProcess>& ended);
  // A call of `side`, through a new reading process when the last one
  // ended for a reason of its own.
  int Call(ReadingProcess::SideIndex side, const Request& request,
           const std::function<void(const Reply&, const uint8_t*)>& take);
  int Failure() const {
    if (local) return local->Failure();
    std::lock_guard hold(lock);
    if (failure) return failure;
    if (remote) {
      const int why = remote->Failure();
      return why == AVERROR_EXIT && remote->EndedOnCancel() ? 0 : why;
    }
    return 0;
  }
};

int Movie::Impl::OpenRemote(int fd, std::shared_ptr<ReadingProcess>* out) {
  Registry& r = TheRegistry();
  for (;;) {
    FileStamp stamp;
    if (!StampOf(fd, &stamp)) {
      ::close(fd);
      return AVERROR(EINVAL);
    }
    const FileKey key = KeyOf(stamp);
    std::shared_ptr<Opening> mine, theirs;
    {
      std::unique_lock hold(r.mutex);
      if (std::shared_ptr<ReadingProcess> shared = r.open[key].lock(); shared && shared->Failure() == 0) {
        *out = std::move(shared);
        ::close(fd);
        return 0;
      }
      r.open.erase(key);
      if (auto it = r.opening.find(key); it != r.opening.end()) {
        // Another's open of the same file: its end is waited for, the file
        // let go of meanwhile.
        theirs = it->second;
        ::close(fd);
        while (!theirs->done && !Stopped(stop)) r.changed.wait_for(hold, kLook);
        if (Stopped(stop)) return AVERROR_EXIT;
        if (theirs->result != 0 && theirs->result != AVERROR_EXIT) return theirs->result;
      } else {
        mine = std::make_shared<Opening>();
        r.opening[key] = mine;
      }
    }
    if (theirs) {
      // Opened there (read through it now), or given up there (opened
      // here instead).
      int64_t size = 0;
      fd = OpenRegularFile(path, &size);
      if (fd < 0) return fd;
      continue;
    }
    // (A slow disk or network folder, as tests stand it in.)
    std::shared_ptr<ReadingProcess> made;
    const int err = GivenUpWhileHeld(stop) ? AVERROR_EXIT : ReadingProcess::Start(fd, path, pace, stop, &made);
    ::close(fd);
    {
      std::lock_guard hold(r.mutex);
      r.opening.erase(key);
      // Files nobody reads any more are forgotten now and then.
      if (r.open.size() > 64) std::erase_if(r.open, [](const auto& e) { return e.second.expired(); });
      if (err == 0) r.open[key] = made;
      mine->done = true;
      mine->result = err;
    }
    r.changed.notify_all();
    if (err < 0) return err;
    *out = std::move(made);
    return 0;
  }
}

bool Movie::Impl::ReopenLocked(const std::shared_ptr<ReadingProcess>& ended) {
  if (remote != ended) return !failure;  // the other side took a new one meanwhile
  if (ended->Failure() != kFileChanged && !ended->EndedOnCancel()) return false;
  int64_t size = 0;
  const int fd = OpenRegularFile(path, &size);
  std::shared_ptr<ReadingProcess> again;
  const int err = fd < 0 ? fd : OpenRemote(fd, &again);
  if (err < 0 || !SameMovie(facts, again->Facts())) {
    // Not the movie it was: what was read of it stands, the rest is not read.
    failure = err == AVERROR_EXIT ? AVERROR_EXIT : kFileChanged;
    return false;
  }
  remote = std::move(again);
  // Each side where it was.
  if (pictureGiven) {
    Request placing{Op::kPicture, 0, pictureAt, kPlacing.width, kPlacing.height, 0, 0, 0};
    remote->Call(ReadingProcess::kPictures, placing, stop, cancel, nullptr);
  }
  if (soundPlaced && facts.soundRate > 0) {
    const int64_t at = soundFrom + soundFrames * kMovieTimeScale / int64_t(facts.soundRate);
    Request seek{Op::kSeekSound, 0, at, 0, 0, 0, 0, 0};
    remote->Call(ReadingProcess::kSound, seek, stop, cancel, nullptr);
    soundFrom = at;
    soundFrames = 0;
  }
  return true;
}

int Movie::Impl::Call(ReadingProcess::SideIndex side, const Request& request,
                      const std::function<void(const Reply&, const uint8_t*)>& take) {
  for (int tries = 0;; ++tries) {
    std::shared_ptr<ReadingProcess> process;
    {
      std::lock_guard hold(lock);
      if (failure || !remote) return failure ? failure : AVERROR(EINVAL);
      process = remote;
    }
    int result = 0;
    const int err = process->Call(side, request, stop, cancel, [&](const Reply& reply, const uint8_t* data) {
      result = reply.result;
      if (take) take(reply, data);
    });
    // A file that changed (touched, or written meanwhile) is opened again
    // once, and read on where it was when it is still the same movie.
    const bool failed = err != 0 || result < 0;
    const bool again = process->Failure() == kFileChanged || process->EndedOnCancel();
    if (!failed || !again || tries > 0 || Stopped(stop) || Stopped(cancel)) return err;
    std::lock_guard hold(lock);
    if (!ReopenLocked(process)) return err;
  }
}

Movie::Movie() : impl_(std::make_unique<Impl>()) {}
Movie::~Movie() = default;

int Movie::Open(const std::string& path, Pace pace, const std::atomic<bool>* stop) {
  Close();
  int64_t size = 0;
  const int fd = OpenRegularFile(path, &size);
  if (fd < 0) {
    impl_->openError = fd;
    return -1;
  }
  return Open(fd, path, pace, stop);
}

int Movie::Open(int fd, const std::string& path, Pace pace, const std::atomic<bool>* stop) {
  Close();
  Impl& d = *impl_;
  d.path = path;
  d.pace = pace;
  d.stop = stop;
  FileStamp before;
  if (!StampOf(fd, &before)) {
    ::close(fd);
    d.openError = AVERROR(EINVAL);
    return -1;
  }
  int err;
  if (OpensInThisProcess()) {
    d.local = std::make_unique<MovieFile>();
    // (A slow disk or network folder, as tests stand it in.)
    err = GivenUpWhileHeld(stop) ? (::close(fd), AVERROR_EXIT) : d.local->Open(fd, path, pace, stop);
    if (err == 0) d.facts = d.local->Facts();
  } else {
    std::shared_ptr<ReadingProcess> process;
    err = d.OpenRemote(fd, &process);
    if (err == 0) {
      d.facts = process->Facts();
      std::lock_guard hold(d.lock);
      d.remote = std::move(process);
    }
  }
  if (err < 0 && !SaysNothingOfTheFile(err) && StillBeingWritten(path, before, stop)) err = kStillBeingWritten;
  if (err == 0) {
    d.open = true;
    return 0;
  }
  Close();
  d.openError = err;
  return -1;
}

int Movie::OpenError() const { return impl_->openError; }

void Movie::Close() {
  Impl& d = *impl_;
  d.local.reset();
  {
    std::lock_guard hold(d.lock);
    d.remote.reset();
    d.failure = 0;
  }
  d.open = false;
  d.facts = {};
  d.pictureGiven = d.soundPlaced = false;
  d.soundFrames = 0;
  d.path.clear();
}

bool Movie::IsOpen() const { return impl_->open; }
bool Movie::HasVideo() const { return impl_->facts.hasVideo; }
bool Movie::HasSound() const { return impl_->facts.hasSound; }
bool Movie::PicturesUnreadable() const { return impl_->facts.picturesUnreadable; }
const std::string& Movie::Path() const { return impl_->path; }
Size Movie::NaturalSize() const { return impl_->facts.natural; }
Size Movie::FrameSize() const { return impl_->facts.hasVideo ? impl_->facts.video.size : Size{}; }
int64_t Movie::Duration() const { return impl_->facts.duration; }
int Movie::ReadFailure() const { return impl_->open ? impl_->Failure() : 0; }
void Movie::SetReadCancel(const std::atomic<bool>* cancel) { impl_->cancel = cancel; }

bool Movie::DescribeVideo(VideoDescription* out) const {
  if (!impl_->facts.hasVideo || !out) return false;
  *out = impl_->facts.video;
  return true;
}

bool Movie::DescribeSound(SoundDescription* out) const {
  if (!impl_->facts.hasSound || !out) return false;
  *out = impl_->facts.sound;
  return true;
}

int Movie::FrameAt(int64_t t, Frame& out, Size size, PixelOrder order) {
  Impl& d = *impl_;
  if (size.width <= 0 || size.height <= 0) size = d.facts.natural;
  if (!d.open || !d.facts.hasVideo || size.width <= 0 || size.height <= 0 ||
      int64_t(size.width) * size.height > kLargestPicturePixels)
    return -1;
  if (d.local) return d.local->FrameAt(t, out, size, order);
  int made = -1;
  try {
    const Request request{Op::kPicture, 0, t, size.width, size.height, uint32_t(order), 0, 0};
    const int err = d.Call(ReadingProcess::kPictures, request, [&](const Reply& reply, const uint8_t* data) {
      if (reply.result != 0) return;
      out.Resize(reply.width, reply.height);
      std::memcpy(out.pixels.data(), data, size_t(reply.bytes));
      out.order = order;
      out.index = reply.at;
      out.timeUs = reply.at * 1000000 / kMovieTimeScale;
      d.pictureGiven = true;
      d.pictureAt = reply.at;
      made = 0;
    });
    return err == 0 ? made : -1;
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

int Movie::FrameInto(int64_t t, uint8_t* argb, int32_t rowBytes, Size size) {
  Impl& d = *impl_;
  if (!argb || size.width <= 0 || size.height <= 0 || rowBytes < int64_t(size.width) * 4 ||
      int64_t(size.width) * size.height > kLargestPicturePixels || !d.open || !d.facts.hasVideo)
    return -1;
  if (d.local)
    return d.local->FrameInto(t, argb, rowBytes, size_t(rowBytes) * size_t(size.height), size, PixelOrder::kArgb);
  int made = -1;
  const Request request{Op::kPicture, 0, t, size.width, size.height, uint32_t(PixelOrder::kArgb), 0, 0};
  const int err = d.Call(ReadingProcess::kPictures, request, [&](const Reply& reply, const uint8_t* data) {
    if (reply.result != 0) return;
    // The caller's rows and nothing after them.
    for (int32_t y = 0; y < size.height; ++y)
      std::memcpy(argb + size_t(y) * size_t(rowBytes), data + size_t(y) * size_t(reply.rowBytes),
                  size_t(size.width) * 4);
    d.pictureGiven = true;
    d.pictureAt = reply.at;
    made = 0;
  });
  return err == 0 ? made : -1;
}

int64_t Movie::NextFrameTime() {
  Impl& d = *impl_;
  if (!d.open || !d.facts.hasVideo) return -1;
  if (d.local) return d.local->NextFrameTime();
  int64_t next = -1;
  const Request request{Op::kNextTime, 0, 0, 0, 0, 0, 0, 0};
  const int err = d.Call(ReadingProcess::kPictures, request, [&](const Reply& reply, const uint8_t*) {
    if (reply.result == 0) next = reply.next;
  });
  return err == 0 ? next : -1;
}

bool Movie::DecodesToYuv420() const {
  const Impl& d = *impl_;
  if (!d.open || !d.facts.hasVideo) return false;
  if (d.local) return d.local->DecodesToYuv420();
  const std::shared_ptr<ReadingProcess> process = d.Process();
  return process && process->DecodesToYuv420();
}

int Movie::FrameYuv420Into(int64_t t, const Yuv420View& out, const uint8_t* lumaTable, const uint8_t* chromaTable) {
  Impl& d = *impl_;
  const Size coded = d.facts.video.size;
  if (!d.open || !d.facts.hasVideo || out.size != coded) return -1;
  for (int p = 0; p < 3; ++p) {
    const int32_t w = p == 0 ? coded.width : (coded.width + 1) / 2;
    if (!out.planes[p] || out.rowBytes[p] < w) return -1;
  }
  auto spread = [&](const uint8_t* in) {
    for (int p = 0; p < 3; ++p) {
      const int32_t w = p == 0 ? coded.width : (coded.width + 1) / 2, h = p == 0 ? coded.height : (coded.height + 1) / 2;
      const uint8_t* table = p == 0 ? lumaTable : chromaTable;
      for (int32_t y = 0; y < h; ++y, in += w)
        TableCopy(in, out.planes[p] + ptrdiff_t(y) * out.rowBytes[p], size_t(w), table);
    }
  };
  try {
    if (d.local) {
      std::vector<uint8_t> planes(Yuv420Bytes(coded));
      if (d.local->FrameYuv420At(t, planes.data(), planes.size()) != 0) return -1;
      spread(planes.data());
      return 0;
    }
    int made = -1;
    const Request request{Op::kYuv420, 0, t, 0, 0, 0, 0, 0};
    const int err = d.Call(ReadingProcess::kPictures, request, [&](const Reply& reply, const uint8_t* data) {
      if (reply.result != 0) return;
      spread(data);
      d.pictureGiven = true;
      d.pictureAt = reply.at;
      made = 0;
    });
    return err == 0 ? made : -1;
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

uint32_t Movie::SoundRate() const { return impl_->facts.soundRate; }
uint16_t Movie::SoundChannels() const { return impl_->facts.soundChannels; }

int Movie::SeekSound(int64_t t) {
  Impl& d = *impl_;
  if (!d.open || !d.facts.hasSound) return -1;
  if (d.local) return d.local->SeekSound(t);
  int result = -1;
  const Request request{Op::kSeekSound, 0, t, 0, 0, 0, 0, 0};
  const int err = d.Call(ReadingProcess::kSound, request, [&](const Reply& reply, const uint8_t*) {
    result = reply.result;
  });
  if (err != 0 || result != 0) return -1;
  d.soundPlaced = true;
  d.soundFrom = std::max<int64_t>(t, 0);
  d.soundFrames = 0;
  return 0;
}

int Movie::ReadSound(size_t frames, std::vector<uint8_t>& out) {
  Impl& d = *impl_;
  if (!d.open || !d.facts.hasSound) return -1;
  if (d.local) return d.local->ReadSound(frames, out);
  int got = -1;
  try {
    const Request request{Op::kReadSound, 0, 0, 0, 0, 0, 0, std::min<uint64_t>(frames, reader::kMostSoundFrames)};
    const int err = d.Call(ReadingProcess::kSound, request, [&](const Reply& reply, const uint8_t* data) {
      got = reply.result;
      if (got > 0) out.insert(out.end(), data, data + reply.bytes);
    });
    if (err != 0) return -1;
  } catch (const std::bad_alloc&) {
    return -1;
  }
  if (got > 0) {
    if (!d.soundPlaced) {
      d.soundPlaced = true;
      d.soundFrom = 0;
      d.soundFrames = 0;
    }
    d.soundFrames += got;
  }
  return got;
}

}  // namespace media
