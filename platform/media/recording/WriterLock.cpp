#include "recording/WriterLock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

namespace media {
namespace {

// The whole file's bytes, of `type`; true where the file system has no
// such locks (only flock then tells).
bool LockBytes(int fd, short type, bool wait) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  for (;;) {
    if (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) == 0) return true;
    if (errno == EINTR) continue;
    if (errno == EINVAL || errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS) return true;
    if (errno == EACCES || errno == EAGAIN) errno = EWOULDBLOCK;
    return false;
  }
}

}  // namespace

bool HoldWriterLock(int fd) {
  while (::flock(fd, LOCK_EX) != 0)
    if (errno != EINTR) return false;
  return LockBytes(fd, F_WRLCK, true);
}

bool TakeLeftoverLock(int fd) {
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return false;
  const int mode = ::fcntl(fd, F_GETFL);
  if (mode < 0) return false;
  if (!LockBytes(fd, (mode & O_ACCMODE) == O_RDONLY ? F_RDLCK : F_WRLCK, false)) {
    const int err = errno;
    ::flock(fd, LOCK_UN);
    errno = err;
    return false;
  }
  return true;
}

}  // namespace media
