// Unfinished recordings as the program finds them when it starts: a hidden
// ".<movie>.part" file of any content. One that does not begin as the writer
// begins a movie is not ours and is left alone. The index a finish would
// write is built from its fragments by the layer's own box reader, bounded by
// its bytes; then the recovery: one of ours becomes a plain movie of its
// whole fragments in its own file (damage between them stepped over and
// kept, only a last fragment cut short by the end of the file cut), or is
// removed when it holds no whole fragment, or is left exactly as it was with
// a reason.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "MovieBoxes.h"
#include "PlainIndex.h"
#include "media/MovieRecovery.h"

namespace {

using media::boxes::Tag;

uint64_t Be(const uint8_t* p, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v = v << 8 | p[i];
  return v;
}

// The samples an index's tracks give together (their sample size tables).
uint64_t IndexedSamples(const std::vector<uint8_t>& moov) {
  uint64_t samples = 0;
  std::function<void(size_t, size_t)> walk = [&](size_t at, size_t end) {
    media::boxes::ForEachBox(moov, at, end, [&](const media::boxes::Box& b) {
      if (b.type == Tag("trak") || b.type == Tag("mdia") || b.type == Tag("minf") || b.type == Tag("stbl"))
        walk(size_t(b.Body()), size_t(b.End()));
      else if (b.type == Tag("stsz") && b.size >= 20)
        samples += Be(moov.data() + b.Body() + 8, 4);
      return true;
    });
  };
  if (moov.size() >= 8) walk(8, moov.size());
  return samples;
}

// The size of the box at `at` of `data` (0 when its header is cut short).
uint64_t BoxSize(const uint8_t* data, size_t size, size_t at, size_t* header) {
  *header = 8;
  if (size - at < 8) return 0;
  const uint64_t box = Be(data + at, 4);
  if (box != 1) return box;
  *header = 16;
  return size - at < 16 ? 0 : Be(data + at + 8, 8);
}

// What a recovery may cut from the end of a leftover from `at`: whole boxes,
// then one cut short by the end of the file (no box of a size no box has),
// with no whole fragment (a fragment header and its whole data) after it.
bool OnlyCutShort(const uint8_t* data, size_t size, size_t at) {
  for (;;) {
    size_t header = 8;
    if (size - at < 8 || (Be(data + at, 4) == 1 && size - at < 16)) return true;
    const uint64_t box = BoxSize(data, size, at, &header);
    if (box < header || box > uint64_t(INT64_MAX)) return false;
    if (box > size - at) break;
    at += size_t(box);
  }
  for (size_t q = at + 1; q + 8 <= size; ++q) {
    if (std::memcmp(data + q + 4, "moof", 4) != 0) continue;
    size_t header = 8;
    const uint64_t moof = BoxSize(data, size, q, &header);
    if (moof < header || moof > size - q) continue;
    const size_t next = q + size_t(moof);
    const uint64_t mdat = BoxSize(data, size, next, &header);
    if (mdat >= header && mdat <= size - next && std::memcmp(data + next + 4, "mdat", 4) == 0) return false;
  }
  return true;
}

}  // namespace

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
      if (IndexedSamples(index.movieBox) > size) fuzz::Fail("an index of more samples than the file has bytes");
      if (index.unreadMs < 0) fuzz::Fail("a negative length lost to damage");
    } else if (error.empty()) {
      fuzz::Fail("an index refused without a reason");
    }
  }
  ::close(fd);

  // The recovery knows its own by the file type box's first 12 bytes; an
  // empty one under a recording's name holds nothing and goes.
  const bool ours = size == 0 || (size >= 12 && std::memcmp(data + 4, "ftypqt  ", 8) == 0 &&
                                  (uint32_t(data[0]) << 24 | uint32_t(data[1]) << 16 | uint32_t(data[2]) << 8 |
                                   data[3]) >= 16);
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
    // Its media data box holds the leftover's bytes up to where it was cut
    // (a plain movie only took its name).
    const size_t headerAt = size_t(Be(data, 4));
    uint8_t header[16];
    const bool read = ::pread(fd, header, sizeof header, off_t(headerAt)) == ssize_t(sizeof header);
    const uint64_t kept = whole == 0 ? size : read ? headerAt + Be(header + 8, 8) : 0;
    if (kept > size || kept < headerAt + 16) fuzz::Fail("a kept movie holds more of the leftover than it had");
    std::string movie(kept, '\0');
    const size_t changed = whole == 0 ? 0 : 16;
    const bool same = ::pread(fd, movie.data(), kept, 0) == ssize_t(kept) &&
                      std::memcmp(movie.data(), data, headerAt) == 0 &&
                      std::memcmp(movie.data() + headerAt + changed, data + headerAt + changed,
                                  kept - headerAt - changed) == 0;
    ::close(fd);
    if (!same) fuzz::Fail("a kept movie changed the leftover's bytes");
    if (!OnlyCutShort(data, size, kept)) fuzz::Fail("bytes of a damaged leftover were cut away");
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
