/*
 * Runs inside the process forked for one file. It announces itself with its pidfd, opens the file
 * within its budget, and reports the result with the movie's facts. It then serves picture and
 * sound requests, each side on its own socket and thread with its own Service loop and Shared
 * memory. Each request gets one Reply; data a reply carries lies in that side's memory, whose
 * descriptor goes with the first reply after the memory is made. OpenBudget brackets each
 * request's work, and a closed socket or an unsendable reply ends the process at once.
 */
#include "reading/ReaderService.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include "media/Reading.h"
#include "reading/MovieFile.h"
#include "reading/OpenBudget.h"
#include "reading/ReaderProtocol.h"
#include "reading/SocketMessages.h"

namespace media {

namespace {

using reader::Op;
using reader::Reply;
using reader::Request;

// A side's shared memory: grown by a new piece, never shrunk, so that the
// program's view of it never faults.
struct Shared {
  int fd = -1;
  uint8_t* at = nullptr;
  size_t size = 0;
  bool fresh = false;  // to be handed over with the next reply
};

constexpr size_t kPieceBytes = size_t(1) << 20;

// Rounds up to whole pieces: 1,500,000 bytes gets a 2 MiB memfd. Because the seals fix the size, a
// larger need gets a new memory rather than a resized one. The old mapping and descriptor are
// dropped only after the new one is mapped, so on failure the old memory stays in use.
bool Ensure(Shared& s, size_t bytes) {
  // With no memory yet, a need of zero bytes returns here with `at` still null; callers copy
  // nothing in that case.
  if (bytes <= s.size) return true;
  const size_t size = (bytes + kPieceBytes - 1) / kPieceBytes * kPieceBytes;
  const int fd = int(::syscall(SYS_memfd_create, "dunsellow-reading", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (fd < 0) return false;
  if (::ftruncate(fd, off_t(size)) != 0 || ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) {
    ::close(fd);
    return false;
  }
  void* at = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (at == MAP_FAILED) {
    ::close(fd);
    return false;
  }
  if (s.at) ::munmap(s.at, s.size);
  if (s.fd >= 0) ::close(s.fd);
  s = Shared{fd, static_cast<uint8_t*>(at), size, true};
  return true;
}

// The next request, or false once the program has let go of the file.
bool Receive(int socket, Request* request) {
  // Only a whole request counts and an interrupted call is retried; a short read, end of stream or
  // error ends the service.
  for (;;) {
    const ssize_t n = ::recv(socket, request, sizeof *request, 0);
    if (n == ssize_t(sizeof *request)) return true;
    if (n < 0 && errno == EINTR) continue;
    return false;
  }
}

class Service {
 public:
  Service(MovieFile& movie, const ServedFile& served) : movie_(movie), served_(served) {}

  // Why reads ended for good, as the reply tells it.
  int32_t Failure() const {
    // The movie's own failure comes first; a refused allocation counts as over budget only when
    // the file was served with a way to ask.
    if (const int failed = movie_.Failure()) return failed;
    return served_.allocationRefused && served_.allocationRefused() ? kOverBudget : 0;
  }

  void Answer(int socket, Shared& shared, Reply& reply) {
    reply.kind = reader::kReply;
    reply.failure = Failure();
    reply.yuv420 = movie_.DecodesToYuv420();
    // Each memory's descriptor is sent once; later replies send none, and the program keeps the
    // one it has.
    const int handed = shared.fresh ? shared.fd : -1;
    shared.fresh = false;
    // A reply that cannot be sent means the program is gone, so the process ends.
    if (!SendMessage(socket, &reply, sizeof reply, {handed})) ::_exit(0);
  }

  void Pictures(int socket) {
    Shared shared;
    Request request{};
    while (Receive(socket, &request)) {
      OpenBudget::Begin(WorkSide::kPicture);
      Reply reply{};
      reply.seq = request.seq;
      // Starts as a failure, so an early return in Picture or an unknown op is answered with -1.
      reply.result = -1;
      try {
        Picture(request, shared, reply);
      } catch (const std::bad_alloc&) {
        reply.result = -1;
      }
      OpenBudget::End(WorkSide::kPicture);
      Answer(socket, shared, reply);
    }
  }

  void Sound(int socket) {
    OpenBudget::SoundThread();
    Shared shared;
    Request request{};
    std::vector<uint8_t> samples;
    while (Receive(socket, &request)) {
      OpenBudget::Begin(WorkSide::kSound);
      Reply reply{};
      reply.seq = request.seq;
      reply.result = -1;
      try {
        if (request.op == Op::kSeekSound) {
          reply.result = movie_.SeekSound(request.t);
        } else if (request.op == Op::kReadSound) {
          samples.clear();
          // However many frames are asked, at most kMostSoundFrames are read.
          const int got = movie_.ReadSound(size_t(std::min(request.frames, reader::kMostSoundFrames)), samples);
          // When the memory cannot be made big enough, the result stays -1 even though sound was
          // read.
          if (got >= 0 && Ensure(shared, samples.size())) {
            if (!samples.empty()) std::memcpy(shared.at, samples.data(), samples.size());
            reply.bytes = samples.size();
            reply.result = got;
          }
        }
      } catch (const std::bad_alloc&) {
        reply.result = -1;
      }
      OpenBudget::End(WorkSide::kSound);
      Answer(socket, shared, reply);
    }
  }

 private:
  void Picture(const Request& request, Shared& shared, Reply& reply) {
    switch (request.op) {
      case Op::kPicture: {
        const Size size{request.width, request.height};
        // Refuses empty sizes and pictures over four times the largest pixel count, with the
        // product taken in 64 bits.
        if (size.width <= 0 || size.height <= 0 ||
            int64_t(size.width) * size.height > kLargestPicturePixels * 4)
          return;
        // Rows take 4 bytes a pixel, rounded up to 16: width 101 gives 404 bytes, rounded to 416.
        const int32_t rowBytes = reader::RowBytes(size.width);
        const size_t bytes = size_t(rowBytes) * size_t(size.height);
        OpenBudget::Output(bytes);
        // Its conversion to the size asked for.
        OpenBudget::Grant(WorkSide::kPicture, PictureSeconds(size.width, size.height));
        // Room is made for Frame::kSlack bytes past the picture, but reply.bytes counts only the
        // rows.
        if (!Ensure(shared, bytes + Frame::kSlack)) return;
        reply.result = movie_.FrameInto(request.t, shared.at, rowBytes, shared.size, size,
                                        request.order == uint32_t(PixelOrder::kNative) ? PixelOrder::kNative
                                                                                        : PixelOrder::kArgb);
        if (reply.result == 0) {
          reply.at = movie_.ShownAt();
          reply.width = size.width;
          reply.height = size.height;
          reply.rowBytes = rowBytes;
          reply.bytes = bytes;
        }
        return;
      }
      case Op::kNextTime:
        reply.next = movie_.NextFrameTime();
        // A negative time means there is no next picture, and it is answered as -1.
        reply.result = reply.next >= 0 ? 0 : -1;
        return;
      case Op::kYuv420: {
        // The 4:2:0 planes come at the movie's coded size, not at a size from the request.
        const Size size = movie_.Facts().video.size;
        const size_t bytes = Yuv420Bytes(size);
        if (bytes == 0) return;
        OpenBudget::Output(bytes);
        OpenBudget::Grant(WorkSide::kPicture, PictureSeconds(size.width, size.height));
        if (!Ensure(shared, bytes)) return;
        reply.result = movie_.FrameYuv420At(request.t, shared.at, shared.size);
        if (reply.result == 0) {
          reply.at = movie_.ShownAt();
          reply.width = size.width;
          reply.height = size.height;
          reply.bytes = bytes;
        }
        return;
      }
      default:
        return;
    }
  }

  MovieFile& movie_;
  const ServedFile& served_;
};

}  // namespace

void ServeFile(const ServedFile& served) {
  // The process's own pidfd goes with Hello; this copy is closed once it has been sent.
  const int self = int(::syscall(SYS_pidfd_open, ::getpid(), 0));
  if (self < 0) ::_exit(1);
  const reader::Hello hello{reader::kHello, int32_t(::getpid())};
  const bool told = SendMessage(served.pictures, &hello, sizeof hello, {self});
  ::close(self);
  if (!told) ::_exit(0);
  struct stat st {};
  ::fstat(served.file, &st);
  OpenBudget::Keep(int64_t(st.st_size));
  // Named for what it does from now on, within its budget: a process list
  // tells it apart from the reading program it was forked from.
  ::prctl(PR_SET_NAME, "movie-reading");
  MovieFile movie;
  int result = movie.Open(served.file, served.path, served.pace, nullptr);
  // An open that succeeded is still reported as kOverBudget when it left its budget or any
  // allocation was refused.
  if (result == 0 && (!OpenBudget::Within() || (served.allocationRefused && served.allocationRefused())))
    result = kOverBudget;
  OpenBudget::End(WorkSide::kPicture);
  std::vector<uint8_t> said(sizeof(reader::Opened));
  // The 4:2:0 flag is set only when the open succeeded.
  const reader::Opened opened{reader::kOpened, result, uint32_t(result == 0 && movie.DecodesToYuv420())};
  std::memcpy(said.data(), &opened, sizeof opened);
  if (result == 0) {
    const std::vector<uint8_t> facts = reader::EncodeFacts(movie.Facts());
    said.insert(said.end(), facts.begin(), facts.end());
  }
  // The facts follow Opened in the same message only on success; a failed open or a failed send
  // ends the process here.
  if (!SendMessage(served.pictures, said.data(), said.size()) || result != 0) ::_exit(0);
  Service service(movie, served);
  // Each side on a thread of its own; the program letting go of either
  // ends the process, and what it holds goes with it.
  std::thread([&service, &served] {
    service.Sound(served.sound);
    ::_exit(0);
  }).detach();
  service.Pictures(served.pictures);
  ::_exit(0);
}

}  // namespace media
