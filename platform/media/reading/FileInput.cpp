#include "reading/FileInput.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "media/PlayableTypes.h"
#include "media/Reading.h"
#include "reading/TableClaims.h"

namespace media {

namespace {

// FFmpeg's reads of the file: as large as the table check's, which reads
// each box's head first, so that FFmpeg's own walk over the same heads (a
// fragmented movie's thousands) finds their pages read instead of reading
// the disk a second time.
constexpr int kBufferBytes = 16 * 1024;

// Read where its own position says, so that a second demuxer of the same
// file (FileInput.h) reads it on its own.
struct Source {
  int fd = -1;
  FileStamp stamp;  // as it was checked; its size, which FFmpeg asks at every seek of its own
  const std::atomic<bool>* interrupted = nullptr;
  int64_t at = 0;
};

int Read(void* opaque, uint8_t* buffer, int size) {
  auto* src = static_cast<Source*>(opaque);
  if (src->interrupted && src->interrupted->load()) return AVERROR_EXIT;
  FileStamp now;
  if (!StampOf(src->fd, &now) || !(now == src->stamp)) return kFileChanged;
  for (;;) {
    const ssize_t n = ::pread(src->fd, buffer, size_t(size), off_t(src->at));
    if (n > 0) {
      src->at += n;
      return int(n);
    }
    if (n == 0) return AVERROR_EOF;
    if (errno != EINTR) return AVERROR(errno);
  }
}

int64_t Seek(void* opaque, int64_t offset, int whence) {
  auto* src = static_cast<Source*>(opaque);
  if (whence & AVSEEK_SIZE) return int64_t(src->stamp.size);
  if (src->interrupted && src->interrupted->load()) return AVERROR_EXIT;
  int64_t to = offset;
  switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET: break;
    case SEEK_CUR: to = src->at + offset; break;
    case SEEK_END: to = int64_t(src->stamp.size) + offset; break;
    default: return AVERROR(EINVAL);
  }
  if (to < 0) return AVERROR(EINVAL);
  src->at = to;
  return to;
}

// Nothing a demuxer names beside the file is opened: no playlist entry, no
// segment, no reference to another movie.
int RefuseOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

int InterruptCallback(void* opaque) {
  const auto* flag = static_cast<const std::atomic<bool>*>(opaque);
  return flag && flag->load() ? 1 : 0;
}

void FreeIo(AVIOContext** pb) {
  if (!*pb) return;
  auto* src = static_cast<Source*>((*pb)->opaque);
  av_freep(&(*pb)->buffer);
  avio_context_free(pb);
  if (src) {
    ::close(src->fd);
    delete src;
  }
}

// A demuxer over `fd` (taken over, closed with it), of the playable
// list's demuxers or of `format`.
int OpenOver(int fd, const FileStamp& stamp, const std::atomic<bool>* interrupted, const std::string& path,
             const AVInputFormat* format, AVFormatContext** fmt) {
  auto* src = new Source{fd, stamp, interrupted, 0};
  auto* buffer = static_cast<uint8_t*>(av_malloc(kBufferBytes));
  AVIOContext* pb = buffer ? avio_alloc_context(buffer, kBufferBytes, 0, src, &Read, nullptr, &Seek) : nullptr;
  if (!pb) {
    av_free(buffer);
    ::close(fd);
    delete src;
    return AVERROR(ENOMEM);
  }
  AVFormatContext* ctx = avformat_alloc_context();
  if (!ctx) {
    FreeIo(&pb);
    return AVERROR(ENOMEM);
  }
  ctx->pb = pb;  // our own I/O: FFmpeg never opens the name itself
  ctx->io_open = &RefuseOpen;
  ctx->interrupt_callback = {&InterruptCallback, const_cast<std::atomic<bool>*>(interrupted)};
  AVDictionary* options = nullptr;
  av_dict_set(&options, "format_whitelist", PlayableDemuxers().c_str(), 0);
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  const int err = avformat_open_input(&ctx, path.c_str(), format, &options);
  av_dict_free(&options);
  if (err < 0) {
    FreeIo(&pb);  // the context was freed by avformat_open_input, our I/O is ours
    return err;
  }
  *fmt = ctx;
  return 0;
}

}  // namespace

bool FileStamp::operator==(const FileStamp& o) const {
  return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
         modified.tv_nsec == o.modified.tv_nsec;
}

bool StampOf(int fd, FileStamp* stamp) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  *stamp = FileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim};
  return true;
}

int OpenRegularFile(const std::string& path, int64_t* size) {
  *size = 0;
  if (path.empty()) return AVERROR(ENOENT);
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return AVERROR(errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return AVERROR(EINVAL);
  }
  *size = int64_t(st.st_size);
  return fd;
}

bool GivenUpWhileHeld(const std::atomic<bool>* interrupted) {
  const char* hold = std::getenv("DUNSELLOW_HOLD_OPEN");
  struct stat st {};
  while (hold && *hold && ::stat(hold, &st) == 0) {
    if (interrupted && interrupted->load()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return interrupted && interrupted->load();
}

int OpenFileInput(int fd, const FileStamp& stamp, const std::string& path, bool tablesChecked,
                  const std::atomic<bool>* interrupted, AVFormatContext** fmt) {
  *fmt = nullptr;
  ff::Setup();
  if (!tablesChecked) {
    // Tables claiming more than the file holds would have FFmpeg size and
    // fill what they claim: such a file is damaged.
    // The check reads the heads of boxes here and there: what it asks for,
    // no more (read ahead, each head costs the disk a longer read).
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
    const bool fits = TableClaimsFit(fd, int64_t(stamp.size), interrupted);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_NORMAL);
    if (interrupted && interrupted->load()) {
      ::close(fd);
      return AVERROR_EXIT;
    }
    if (!fits) {
      ::close(fd);
      return AVERROR_INVALIDDATA;
    }
  }
  return OpenOver(fd, stamp, interrupted, path, nullptr, fmt);
}

int OpenFileInputAgain(AVFormatContext* opened, AVFormatContext** fmt) {
  *fmt = nullptr;
  if (!opened || !opened->pb || !opened->pb->opaque) return AVERROR(EINVAL);
  const auto* first = static_cast<const Source*>(opened->pb->opaque);
  const int fd = ::fcntl(first->fd, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return AVERROR(errno);
  return OpenOver(fd, first->stamp, first->interrupted, opened->url ? opened->url : "", opened->iformat, fmt);
}

void CloseFileInput(AVFormatContext** fmt) {
  if (!*fmt) return;
  AVIOContext* pb = (*fmt)->pb;
  avformat_close_input(fmt);
  FreeIo(&pb);
}

}  // namespace media
