// Unfinished recordings as the program finds them when it starts: a hidden
// ".<movie>.part" file of any content. The index a finish would write is
// built from its fragments by the layer's own box reader, bounded by its
// bytes; then the recovery: a file of the writer's becomes a plain movie of
// its whole fragments in its own file, every byte of it kept (damage
// between them stepped over, what follows the last one inside the media
// data box), or is removed only when it ends before anything recorded, or
// is left exactly as it was with a reason; another file is left as it was.
//
// An input that begins with the byte 0xDA names damage instead (its kind,
// the fragment, a place from it on, a value, a length; or two such, apart;
// or a bit of the head before the fragments) to a good recording's
// leftover of many fragments that the writer makes once: its recovery must
// keep every fragment the damage did not touch, each at its own start
// time, be as long as its kept fragments and the seconds it says were
// lost, say within a fragment the seconds the damage touched, and keep
// every byte (RecordingDamage.h).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "common/MovieBoxes.h"
#include "recording/PlainIndex.h"
#include "RecordingDamage.h"
#include "media/MovieRecovery.h"
#include "media/MovieWriter.h"
#include "media/PlainMovie.h"

namespace {

namespace fs = std::filesystem;
namespace rd = recordingdamage;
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

// The writer's file type box and the start of its reserved bytes marked.
const uint8_t kFileType[20] = {0, 0, 0, 20, 'f', 't', 'y', 'p', 'q', 't', ' ', ' ', 0, 0, 2, 0, 'q', 't', ' ', ' '};
const uint8_t kRoom[8] = {0, 0, 0, 16, 'f', 'r', 'e', 'e'};
const uint8_t kZeros[16] = {};

// `data` ends before anything recorded: it is the writer's file type box
// and reserved bytes, cut anywhere, or no longer than the head's length
// those reserved bytes carry (with its check, the writer's seeded CRC-32
// of the length's 4 bytes), its movie box's type begun. No size in the
// file counts.
bool EndsBeforeAnythingRecorded(const uint8_t* data, size_t size) {
  if (size == 0) return true;  // `data` may be null then
  if (std::memcmp(data, kFileType, std::min<size_t>(size, 20)) != 0) return false;
  if (size <= 20) return true;
  if (size <= 36) {
    const size_t room = size - 20;
    return std::memcmp(data + 20, kZeros, room) == 0 || std::memcmp(data + 20, kRoom, std::min<size_t>(room, 8)) == 0;
  }
  const uint64_t head = Be(data + 28, 4);
  const bool checked = std::memcmp(data + 20, kRoom, 8) == 0 &&
                       Be(data + 32, 4) == uint32_t(::crc32(0x5a5a5a5aUL, data + 28, 4));
  // Its movie box begun, as far as its type goes.
  const size_t typed = size > 40 ? std::min<size_t>(size - 40, 4) : 0;
  return checked && size <= head && std::memcmp(data + 40, "moov", typed) == 0;
}

// `data` as the leftover of a recording of "Movie0.mov" in a folder of its
// own, recovered; each thing the recovery must hold checked.
media::RecoveredRecording RecoverChecked(const uint8_t* data, size_t size, fs::path* movie) {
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

  const std::vector<media::RecoveredRecording> found = media::RecoverRecordings(folder.string());
  if (found.size() != 1 || found[0].temporary != temporary.string()) fuzz::Fail("the file was not looked at");
  const media::RecoveredRecording& r = found[0];
  if (!r.movie.empty()) {
    if (fs::exists(temporary)) fuzz::Fail("a kept recording is still under its temporary name");
    if (r.durationMs < 0) fuzz::Fail("a movie kept with a negative length");
    fd = ::open(r.movie.c_str(), O_RDONLY | O_CLOEXEC);
    int64_t lengthMs = -1;
    if (!media::IsWholePlainMovie(fd, &lengthMs)) fuzz::Fail("a kept movie is not a whole plain movie");
    // Its media data box holds every byte of the leftover (a plain movie
    // only took its name): only the reserved bytes became its header, and
    // a file type box not the writer's became the writer's.
    uint8_t header[16];
    const bool read = size >= 36 && ::pread(fd, header, sizeof header, 20) == ssize_t(sizeof header);
    const bool plain = read && std::memcmp(header, data + 20, 16) == 0;
    const uint64_t kept = read ? 20 + Be(header + 8, 8) : 0;
    if (!plain && (std::memcmp(header, "\0\0\0\1mdat", 8) != 0 || kept < size))
      fuzz::Fail("a kept movie holds less of the leftover than it had");
    std::string bytes(size, '\0');
    const bool same = ::pread(fd, bytes.data(), size, 0) == ssize_t(size) &&
                      (std::memcmp(bytes.data(), data, 20) == 0 || std::memcmp(bytes.data(), kFileType, 20) == 0) &&
                      std::memcmp(bytes.data() + 36, data + 36, size - 36) == 0;
    ::close(fd);
    if (!same) fuzz::Fail("a kept movie changed the leftover's bytes");
    *movie = r.movie;
  } else if (r.removed) {
    if (!EndsBeforeAnythingRecorded(data, size) || fs::exists(temporary))
      fuzz::Fail("a file that holds something was removed, or the removed one is still there");
  } else {
    if (r.why.empty() && !r.passedOver) fuzz::Fail("a file left without a reason");
    std::string left(size, '\0');
    fd = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
    const bool same = fd >= 0 && fs::file_size(temporary, ec) == size &&
                      (size == 0 || ::pread(fd, left.data(), size, 0) == ssize_t(size)) &&
                      std::memcmp(left.data(), data, size) == 0;
    if (fd >= 0) ::close(fd);
    if (!same) fuzz::Fail("a file left as it was has changed");
  }
  return r;
}

std::string FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A good leftover of 5 s in many fragments, picture and sound, as the
// finish has it before it writes the index; made once by the writer.
const rd::Leftover& Good() {
  static const rd::Leftover good = [] {
    media::MovieWriterSettings s;
    s.size = {64, 48};
    s.fps = 15;
    s.quality = 70;
    s.encoderThreads = 1;
    s.sound = true;
    s.soundInput = {8000, 1, 16};
    s.recording = true;
    s.path = fuzz::PrivateFolder() + "/good.mov";
    std::string fragments;
    media::SetPlainMovieStepHook([&](media::PlainMovieStep step) {
      if (step == media::PlainMovieStep::kCut) fragments = FileBytes(media::RecordingTemporaryPath(s.path));
    });
    {
      media::MovieWriter writer;
      if (writer.Open(s) == 0) {
        std::vector<uint8_t> picture(64 * 48 * 4);
        std::vector<int16_t> sound(8000 / 15);
        for (int i = 0; i < 75; ++i) {
          for (size_t p = 0; p < picture.size(); ++p) picture[p] = uint8_t(p * 7 + size_t(i) * 13);
          for (size_t t = 0; t < sound.size(); ++t)
            sound[t] = int16_t(8000 * std::sin(double(size_t(i) * sound.size() + t) * 0.3));
          writer.WriteVideo(picture.data(), 64, 48, 64 * 4);
          writer.WriteSound(reinterpret_cast<const uint8_t*>(sound.data()), sound.size() * 2);
        }
        writer.Finish();
      }
    }
    media::SetPlainMovieStepHook(nullptr);
    std::error_code ec;
    fs::remove(s.path, ec);
    rd::Leftover read = rd::Read(fragments);
    if (read.fragments.size() < 8) fuzz::Fail("the writer made no good leftover of many fragments");
    return read;
  }();
  return good;
}

// One damage an input names, of `kind`, to the good leftover.
rd::Damage One(fuzz::Input& in, const rd::Leftover& good, uint8_t kind) {
  const std::string& b = good.bytes;
  const rd::Fragment& f = good.fragments[in.Take<uint8_t>() % good.fragments.size()];
  const uint32_t place = in.Take<uint32_t>(), value = in.Take<uint32_t>();
  const uint16_t length = in.Take<uint16_t>();
  // From the fragment on.
  const size_t from = f.at + place % (b.size() - f.at);
  switch (kind) {
    case 0:
      return rd::Zeros("zeros", from, std::min<size_t>(1 + length % 8192, b.size() - from));
    case 1:
      return rd::FlipBit("a bit", b, from, int(value % 8));
    case 2:
      return rd::Insert("bytes", f.at + place % (b.size() + 1 - f.at), std::string(1 + length % 4096, char(value)));
    case 3: {
      // A box of the fragment made larger: by some, or to end where a later
      // fragment's header or data ends.
      const size_t boxes[] = {f.at, f.headers[0] - 8, f.tables[0], f.dataAt, f.starts[0]};
      const size_t at = boxes[value % 5];
      const uint32_t size = uint32_t(rd::Be(b, at, 4));
      uint64_t larger = size + 1 + place % (b.size() - at);
      if (length & 1) {
        const rd::Fragment& later = good.fragments[std::min(good.fragments.size() - 1,
                                                            size_t(&f - good.fragments.data()) + length / 2 % 12)];
        larger = ((length & 2) ? later.end : later.dataAt) - at;
      }
      return rd::Number("a size larger", at, 4, std::max<uint64_t>(larger, size));
    }
    case 4: {
      const size_t time = f.starts[value % f.starts.size()];
      const int bytes = rd::Be(b, time + 8, 1) == 1 ? 8 : 4;
      const uint64_t was = rd::Be(b, time + 12, bytes);
      const uint64_t now = (length & 1) ? was ^ (uint64_t(1) << (place % (8 * bytes))) : was + place % 100000;
      return rd::Number("a start time", time + 12, bytes, now);
    }
    case 5: {
      // A run table's number: its count, its data offset, or one of its
      // records' fields.
      const size_t run = f.tables[value % f.tables.size()];
      const size_t end = run + size_t(rd::Be(b, run, 4));
      const size_t at = run + 12 + 4 * (place % ((end - run - 12) / 4));
      const uint32_t was = uint32_t(rd::Be(b, at, 4));
      const uint32_t now = (length & 1) ? was ^ (1u << (length / 2 % 32)) : was + (length & 2 ? 1u : ~0u);
      return rd::Number("a run table's number", at, 4, now);
    }
    default:
      return rd::Remove("bytes removed", from, std::min<size_t>(1 + length % 8192, b.size() - from));
  }
}

// Damage to the head and the first fragment's header: zeros from any
// place before the second fragment (up to 8 KB, as a failing sector
// leaves), a bit of the first fragment's header, or the movie box's size
// made any number (claiming past the end included).
rd::Damage ToTheHead(fuzz::Input& in, const rd::Leftover& good) {
  const std::string& b = good.bytes;
  const uint8_t kind = in.Take<uint8_t>() % 3;
  const uint32_t place = in.Take<uint32_t>(), value = in.Take<uint32_t>();
  const rd::Fragment& first = good.fragments[0];
  if (kind == 0) {
    const size_t at = place % good.fragments[1].at;
    return rd::Zeros("zeros over the head", at, std::min<size_t>(1 + value % 8192, b.size() - at));
  }
  if (kind == 1)
    return rd::FlipBit("a bit of the first fragment's header", b, first.at + place % (first.dataAt + 8 - first.at),
                       int(value % 8));
  return rd::Number("the movie box's size", 36, 4, value);
}

// The damage an input names: one, two apart, a bit of the head, or damage
// to the head and the first fragment's header.
rd::Damage Named(fuzz::Input& in, const rd::Leftover& good) {
  const uint8_t kind = in.Take<uint8_t>() % 10;
  if (kind < 7) return One(in, good, kind);
  if (kind == 8) {
    const uint32_t place = in.Take<uint32_t>();
    return rd::FlipBit("a bit of the head", good.bytes, place % good.fragments[0].at, int(place >> 29));
  }
  if (kind == 9) return ToTheHead(in, good);
  const rd::Damage first = One(in, good, in.Take<uint8_t>() % 7);
  const rd::Damage both = rd::Both(first, One(in, good, in.Take<uint8_t>() % 7));
  return rd::Apart(both) ? both : first;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fs::path movie;
  if (size == 0 || data[0] != 0xDA || size > 64) {
    RecoverChecked(data, size, &movie);
    return 0;
  }
  fuzz::Input in(data + 1, size - 1);
  const rd::Leftover& good = Good();
  const rd::Damage damage = Named(in, good);
  const std::string bytes = rd::Apply(good.bytes, damage);
  const media::RecoveredRecording r =
      RecoverChecked(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &movie);
  rd::Recovered recovered;
  if (!movie.empty()) {
    recovered = rd::WhatTheMovieHolds(FileBytes(movie), bytes, good.headerAt, good.bytes.substr(0, good.headerAt));
    recovered.durationMs = r.durationMs;
    recovered.unreadMs = r.unreadMs;
    recovered.disagrees = r.disagrees;
  }
  const std::string wrong = rd::Check(good, damage, recovered);
  if (!wrong.empty()) {
    std::fprintf(stderr, "%s:\n", damage.name.c_str());
    for (const rd::Edit& e : rd::Edits(damage))
      std::fprintf(stderr, "  %zu bytes at %zu given as %zu\n", e.length, e.at, e.with.size());
    std::fprintf(stderr, "%s", wrong.c_str());
    fuzz::Fail("a damage cost more than the fragments it touched");
  }
  return 0;
}
