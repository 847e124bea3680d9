#include "AttachmentCopier.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "MailFiles.h"
#include "qel/QelWideText.h"

namespace {

constexpr size_t kBlock = 1 << 20;

// From the last dot of the file name, the dot included, as spelled.
std::u16string Extension(const std::u16string& path) {
  const std::u16string name = MailFileName(path);
  const size_t dot = name.rfind(u'.');
  return dot == std::u16string::npos ? std::u16string() : name.substr(dot);
}

// Why a copy could not be written, from the write's errno.
CAttachmentCopier::Problem WriteProblem(int error) {
  return error == ENOSPC || error == EDQUOT ? CAttachmentCopier::kNoRoom : CAttachmentCopier::kUnwritable;
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = EIO;
    if (n <= 0) return false;
    data += n;
    size -= size_t(n);
  }
  return true;
}

ssize_t ReadSome(int fd, char* data, size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd, data, size);
    if (n >= 0 || errno != EINTR) return n;
  }
}

// A copying thread left running keeps this code loaded: the plug-in is
// unloaded when its dialog returns.
void KeepCodeLoaded() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&KeepCodeLoaded), &info) && info.dli_fname)
    ::dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

}  // namespace

CAttachmentCopier::CAttachmentCopier(std::vector<std::u16string> sources, std::u16string folder)
    : m_state(std::make_shared<State>()) {
  m_state->sources = std::move(sources);
  m_state->folder = std::move(folder);
}

CAttachmentCopier::~CAttachmentCopier() {
  Cancel();
  if (!m_thread.joinable()) return;
  if (Done()) {
    m_thread.join();
  } else {
    KeepCodeLoaded();
    m_thread.detach();
  }
}

void CAttachmentCopier::Start() {
  if (!m_thread.joinable() && !Done()) m_thread = std::thread([state = m_state] { Run(state); });
}

void CAttachmentCopier::Wait() {
  if (m_thread.joinable() && !Cancelled()) m_thread.join();
}

void CAttachmentCopier::Run(const std::shared_ptr<State>& shared) {
  State& state = *shared;
  const size_t count = state.sources.size();
  for (size_t i = 0; i < count && !state.cancel.load(); ++i) {
    std::u16string target;
    GetSaveFileNamePrefix(int32_t(i), state.folder.c_str(), &target);
    target += Extension(state.sources[i]);
    uint64_t bytes = 0;
    Problem problem = kUnreadable;
    if (CopyOne(state, i, QelToUTF8(state.sources[i]), QelToUTF8(target), &bytes, &problem)) {
      state.copies.push_back(target);
      state.copiedSources.push_back(state.sources[i]);
      state.total += bytes;
    } else if (!state.cancel.load()) {
      state.failed.push_back({state.sources[i], problem});
    }
    state.percent.store(int32_t(100 * (i + 1) / count));
  }
  // Cancelled: the run's folder goes once this thread has unlinked the file
  // it was writing. The dialog empties the folder at once, and can do so
  // before that file was made; a folder holding anything else stays.
  if (state.cancel.load()) ::rmdir(QelToUTF8(state.folder).c_str());
  state.done.store(true);
}

bool CAttachmentCopier::CopyOne(State& state, size_t index, const std::string& source, const std::string& target,
                                uint64_t* bytes, Problem* problem) {
  // Never waits on a FIFO or device, never follows a link put in the file's place.
  const int in = ::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (in < 0) {
    *problem = errno == ELOOP ? kNotAPlainFile : kUnreadable;
    return false;
  }
  struct stat st {};
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    *problem = kNotAPlainFile;
    ::close(in);
    return false;
  }
  const uint64_t size = uint64_t(std::max<off_t>(st.st_size, 0));
  const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (out < 0) {
    *problem = WriteProblem(errno);
    ::close(in);
    return false;
  }
  std::vector<char> block(kBlock);
  bool ok = true;
  uint64_t copied = 0;
  const size_t count = state.sources.size();
  while (ok && copied < size) {
    if (state.cancel.load()) {
      ok = false;
      break;
    }
    const ssize_t n = ReadSome(in, block.data(), size_t(std::min<uint64_t>(block.size(), size - copied)));
    if (n <= 0) {
      *problem = n == 0 ? kChangedSize : kUnreadable;  // shorter than when opened
      ok = false;
      break;
    }
    if (!WriteAll(out, block.data(), size_t(n))) {
      *problem = WriteProblem(errno);
      ok = false;
      break;
    }
    copied += uint64_t(n);
    state.percent.store(int32_t((100 * index + 100 * copied / size) / count));
    if (state.blockHook) state.blockHook(index, copied);
  }
  if (ok && !state.cancel.load()) {
    // Grown (or cut and grown again) since it was opened: not the file confirmed.
    char extra = 0;
    if (::fstat(in, &st) != 0 || uint64_t(std::max<off_t>(st.st_size, 0)) != size || ReadSome(in, &extra, 1) != 0) {
      *problem = kChangedSize;
      ok = false;
    }
  }
  if (state.cancel.load()) ok = false;
  ::close(in);
  if (::close(out) != 0 && ok) {
    *problem = WriteProblem(errno);  // a file system that reports a full disk only now
    ok = false;
  }
  if (!ok) {
    ::unlink(target.c_str());
    return false;
  }
  *bytes = copied;
  return true;
}
