// Unfinished recordings as the program finds them when it starts: a hidden
// ".<movie>.part" file of any content. One that does not begin as the writer
// begins a movie is not ours and is left alone. The index a finish would
// write is built from its fragments by the layer's own box reader, bounded by
// its bytes; then the recovery: one of ours becomes a plain movie of its
// whole fragments in its own file, or is removed when it holds no whole
// fragment, or is left exactly as it was with a reason.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "FuzzSupport.h"
#include "PlainIndex.h"
#include "media/MovieRecovery.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(fuzz::PrivateFolder()) / "recordings";
  std::error_code ec;
  fs::remove_all(folder, ec);
  fs::create_directories(folder, ec);
  const std::string written = fuzz::WriteFile("recording.part", data, size);
  const fs::path temporary = media::RecordingTemporaryPath((folder / "Movie0.mov").string());
  fs::rename(written, temporary, ec);
  if (ec) fuzz::Fail("the input could not be put in place");

  int64_t fragments = -1;
  int fd = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
  const int64_t whole = media::WholeFragmentsLength(fd, &fragments);
  if (whole < 0 || uint64_t(whole) > size) fuzz::Fail("more whole bytes than the file has");
  if ((whole == 0) != (fragments == 0)) fuzz::Fail("whole bytes without whole fragments, or the other way round");
  if (whole > 0) {
    media::PlainIndex index;
    std::string error;
    if (media::BuildPlainIndex(fd, whole, &index, &error)) {
      // Each sample and chunk of the index stands for bytes of the file.
      if (index.movieBox.size() > 64 * size + 4096) fuzz::Fail("an index larger than the file can back");
      if (index.headerAt < 16 || index.headerAt + 16 > whole) fuzz::Fail("the media data header outside the file");
      if (index.durationMs < 0) fuzz::Fail("a negative length");
    } else if (error.empty()) {
      fuzz::Fail("an index refused without a reason");
    }
  }
  ::close(fd);

  // The recovery knows its own by the file type box's first 12 bytes.
  const bool ours = size >= 12 && std::memcmp(data + 4, "ftypqt  ", 8) == 0 &&
                    (uint32_t(data[0]) << 24 | uint32_t(data[1]) << 16 | uint32_t(data[2]) << 8 | data[3]) >= 16;
  const std::vector<media::RecoveredRecording> found = media::RecoverRecordings(folder.string());
  if (!ours) {
    if (!found.empty()) fuzz::Fail("a file that is not a recording was taken for one");
    if (fs::file_size(temporary, ec) != size) fuzz::Fail("a file that is not a recording was changed");
    return 0;
  }
  if (found.size() != 1 || found[0].temporary != temporary.string()) fuzz::Fail("the recording was not looked at");
  const media::RecoveredRecording& r = found[0];
  if (!r.movie.empty()) {
    if (fs::exists(temporary)) fuzz::Fail("a kept recording is still under its temporary name");
    if (r.durationMs < 0) fuzz::Fail("a movie kept with a negative length");
    fd = ::open(r.movie.c_str(), O_RDONLY | O_CLOEXEC);
    int64_t lengthMs = -1;
    if (!media::IsWholePlainMovie(fd, &lengthMs)) fuzz::Fail("a kept movie is not a whole plain movie");
    ::close(fd);
  } else if (r.removed) {
    if (whole != 0 || fs::exists(temporary)) fuzz::Fail("a recording with whole fragments was removed, or left");
  } else {
    if (r.why.empty()) fuzz::Fail("a recording left without a reason");
    std::string left(size, '\0');
    fd = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
    const bool same = fd >= 0 && fs::file_size(temporary, ec) == size &&
                      (size == 0 || ::pread(fd, left.data(), size, 0) == ssize_t(size)) &&
                      std::memcmp(left.data(), data, size) == 0;
    if (fd >= 0) ::close(fd);
    if (!same) fuzz::Fail("a recording left as it was has changed");
  }
  return 0;
}
