// Unfinished recordings as the program finds them when it starts: a hidden
// ".<movie>.part" file of any content. One that does not begin as the writer
// begins a movie is not ours and is left alone. The index a finish would
// write is built from its fragments by the layer's own box reader, bounded by
// its bytes; then the recovery: one of ours becomes a plain movie of its
// whole fragments in its own file (damage between them stepped over and
// kept, only what a writer killed at work leaves after the last one cut), or
// is removed when it holds no whole fragment, or is left exactly as it was
// with a reason.
//
// An input that begins with the byte 0xDA names one damage instead (its
// kind, the fragment, a place from it on, a value, a length) to a good
// recording's leftover of many fragments that the writer makes once: its
// recovery must
// keep every fragment the damage did not touch, be as long as its kept
// fragments and the seconds it says were lost, say within a fragment the
// seconds the damage touched, and keep every byte (RecordingDamage.h).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
#include "MovieBoxes.h"
#include "PlainIndex.h"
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

// The size of the box at `at` of `data` (0 when its header is cut short).
uint64_t BoxSize(const uint8_t* data, size_t size, size_t at, size_t* header) {
  *header = 8;
  if (size - at < 8) return 0;
  const uint64_t box = Be(data + at, 4);
  if (box != 1) return box;
  *header = 16;
  return size - at < 16 ? 0 : Be(data + at + 8, 8);
}

bool OfAWriter(const uint8_t* type) {
  for (const char* t : {"moof", "mfra", "moov", "free", "skip"})
    if (std::memcmp(type, t, 4) == 0) return true;
  return false;
}

// What a recovery may cut from the end of a leftover from `at`: what a
// writer killed at work leaves there. The boxes of a finish, whole, then a
// box cut short by the end of the file, or a fragment's header whose data
// is not there whole: never a whole data box or a box of another kind.
bool OnlyCutShort(const uint8_t* data, size_t size, size_t at) {
  for (;;) {
    if (size == at) return true;
    // A header begun: as much of its type as there is is a writer's.
    if (size - at < 8) {
      for (const char* t : {"moof", "mfra", "moov", "free", "skip"})
        if (size - at > 4 && std::memcmp(data + at + 4, t, size - at - 4) == 0) return true;
      return false;
    }
    if (Be(data + at, 4) == 1 && size - at < 16) return OfAWriter(data + at + 4);
    size_t header = 8;
    const uint64_t box = BoxSize(data, size, at, &header);
    if (box < header || !OfAWriter(data + at + 4)) return false;
    if (box > size - at) return true;
    at += size_t(box);
    if (std::memcmp(data + at - box + 4, "moof", 4) != 0) continue;
    // A whole header: its data box is not there whole.
    if (size - at < 8) return true;
    const uint64_t next = BoxSize(data, size, at, &header);
    return std::memcmp(data + at + 4, "mdat", 4) == 0 && next >= header && next > size - at;
  }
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

  // The recovery knows its own by the file type box's first 12 bytes; an
  // empty one under a recording's name holds nothing and goes.
  const bool ours = size == 0 || (size >= 12 && std::memcmp(data + 4, "ftypqt  ", 8) == 0 &&
                                  (uint32_t(data[0]) << 24 | uint32_t(data[1]) << 16 | uint32_t(data[2]) << 8 |
                                   data[3]) >= 16);
  const std::vector<media::RecoveredRecording> found = media::RecoverRecordings(folder.string());
  if (!ours) {
    if (!found.empty()) fuzz::Fail("a file that is not a recording was taken for one");
    if (fs::file_size(temporary, ec) != size) fuzz::Fail("a file that is not a recording was changed");
    return {};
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
    std::string bytes(kept, '\0');
    const size_t changed = whole == 0 ? 0 : 16;
    const bool same = ::pread(fd, bytes.data(), kept, 0) == ssize_t(kept) &&
                      std::memcmp(bytes.data(), data, headerAt) == 0 &&
                      std::memcmp(bytes.data() + headerAt + changed, data + headerAt + changed,
                                  kept - headerAt - changed) == 0;
    ::close(fd);
    if (!same) fuzz::Fail("a kept movie changed the leftover's bytes");
    if (!OnlyCutShort(data, size, kept)) fuzz::Fail("bytes of a damaged leftover were cut away");
    *movie = r.movie;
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

// The damage an input names, to the good leftover.
rd::Damage Named(fuzz::Input& in, const rd::Leftover& good) {
  const std::string& b = good.bytes;
  const uint8_t kind = in.Take<uint8_t>() % 6;
  const rd::Fragment& f = good.fragments[in.Take<uint8_t>() % good.fragments.size()];
  const uint32_t place = in.Take<uint32_t>(), value = in.Take<uint32_t>();
  const uint16_t length = in.Take<uint16_t>();
  // From the fragment on: the movie box before the fragments is what
  // makes them a movie at all.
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
    default: {
      // A run table's number: its count, its data offset, or one of its
      // records' fields.
      const size_t run = f.tables[value % f.tables.size()];
      const size_t end = run + size_t(rd::Be(b, run, 4));
      const size_t at = run + 12 + 4 * (place % ((end - run - 12) / 4));
      const uint32_t was = uint32_t(rd::Be(b, at, 4));
      const uint32_t now = (length & 1) ? was ^ (1u << (length / 2 % 32)) : was + (length & 2 ? 1u : ~0u);
      return rd::Number("a run table's number", at, 4, now);
    }
  }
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
    recovered = rd::WhatTheMovieHolds(FileBytes(movie), bytes, good.headerAt);
    recovered.durationMs = r.durationMs;
    recovered.unreadMs = r.unreadMs;
  }
  const std::string wrong = rd::Check(good, damage, recovered);
  if (!wrong.empty()) {
    std::fprintf(stderr, "%s of %zu bytes at %zu:\n%s", damage.name.c_str(), damage.with.size(), damage.at,
                 wrong.c_str());
    fuzz::Fail("a damage cost more than the fragments it touched");
  }
  return 0;
}
