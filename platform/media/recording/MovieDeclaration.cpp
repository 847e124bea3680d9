#include "recording/MovieDeclaration.h"

#include <algorithm>
#include <utility>

namespace media {
namespace {

using boxes::Box;
using boxes::Child;
using boxes::Reader;
using boxes::Tag;
using boxes::VersionAndFlags;
using Bytes = std::vector<uint8_t>;

// The bytes of a frame of PCM sound, from its first sample description: a
// version 0 description of an uncompressed format gives channels and bits,
// version 1 its bytes per frame. 0 when it does not say.
uint32_t FrameBytes(const Bytes& m, const Box& stsd) {
  Reader r(m.data(), size_t(stsd.Body()), size_t(stsd.End()));
  r.Skip(8);  // version, flags, count
  r.Skip(4);  // the entry's size
  const uint32_t format = r.U32();
  r.Skip(8);  // reserved, data reference
  const uint16_t version = r.U16();
  r.Skip(6);  // revision, vendor
  const uint16_t channels = r.U16(), bits = r.U16();
  r.Skip(8);  // compression, packet size, rate
  if (version == 1) {
    r.Skip(8);  // samples and bytes per packet
    const uint32_t bytes = r.U32();
    return r.Failed() ? 0 : bytes;
  }
  static const uint32_t kPlain[] = {Tag("sowt"), Tag("twos"), Tag("raw "), Tag("in24"),
                                    Tag("in32"), Tag("fl32"), Tag("fl64")};
  const bool plain = std::find(std::begin(kPlain), std::end(kPlain), format) != std::end(kPlain);
  if (r.Failed() || version != 0 || !plain || bits % 8 != 0) return 0;
  return uint32_t(channels) * (bits / 8);
}

// The byte of silence of PCM sound: unsigned 8-bit samples rest at their
// middle, every other kind at 0.
uint8_t SilenceOf(const Bytes& m, const Box& stsd) {
  Reader r(m.data(), size_t(stsd.Body()), size_t(stsd.End()));
  r.Skip(12);
  const uint32_t format = r.U32();
  r.Skip(18);  // reserved, data reference, version, revision, vendor, channels
  const uint16_t bits = r.U16();
  return !r.Failed() && format == Tag("raw ") && bits == 8 ? 0x80 : 0;
}

// A header box (mvhd 108 bytes, tkhd 92, mdhd 32) holds what its version
// says it does: a changed version does not read its fields from elsewhere.
bool HoldsItsVersion(const Bytes& m, const Box& b, int64_t size0, int64_t size1) {
  Reader r(m.data(), size_t(b.Body()), size_t(b.End()));
  const uint8_t version = VersionAndFlags(r).first;
  return !r.Failed() && version <= 1 && b.size >= (version == 1 ? size1 : size0);
}

// The sample descriptions fill their box, as many as its count says, and
// each sample table's entries fill theirs: a count changed does not read
// past what is there, nor leave some of it unread.
bool TablesFillTheirBoxes(const Bytes& m, const Box& stbl) {
  return boxes::ForEachBox(m, size_t(stbl.Body()), size_t(stbl.End()), [&](const Box& b) {
    Reader r(m.data(), size_t(b.Body()), size_t(b.End()));
    VersionAndFlags(r);
    if (b.type == Tag("stsd")) {
      const uint32_t count = r.U32();
      uint32_t entries = 0;
      const bool filled = !r.Failed() && boxes::ForEachBox(m, r.At(), size_t(b.End()), [&](const Box&) {
        return ++entries <= count;
      });
      return filled && entries == count;
    }
    const uint64_t entry = b.type == Tag("stts") ? 8 : b.type == Tag("stsc") ? 12 : b.type == Tag("stco") ? 4
                         : b.type == Tag("co64") ? 8 : 0;
    if (b.type == Tag("stsz")) {
      const uint32_t size = r.U32(), count = r.U32();
      return !r.Failed() && r.Left() == (size == 0 ? 4 * uint64_t(count) : 0);
    }
    if (entry == 0) return true;
    const uint32_t count = r.U32();
    return !r.Failed() && r.Left() == entry * count;
  });
}

bool ReadTrack(const Bytes& m, const Box& trak, DeclaredTrack* t) {
  Box tkhd, mdia, mdhd, hdlr, minf, stbl, stsd, stts;
  if (!Child(m, trak, Tag("tkhd"), &tkhd) || !Child(m, trak, Tag("mdia"), &mdia) ||
      !Child(m, mdia, Tag("mdhd"), &mdhd) || !Child(m, mdia, Tag("hdlr"), &hdlr) ||
      !Child(m, mdia, Tag("minf"), &minf) || !Child(m, minf, Tag("stbl"), &stbl) ||
      !Child(m, stbl, Tag("stsd"), &stsd))
    return false;
  if (!HoldsItsVersion(m, tkhd, 92, 104) || !HoldsItsVersion(m, mdhd, 32, 44) || !TablesFillTheirBoxes(m, stbl))
    return false;
  Reader r(m.data(), size_t(tkhd.Body()), size_t(tkhd.End()));
  const uint8_t version = VersionAndFlags(r).first;
  r.Skip(version == 1 ? 16 : 8);
  t->id = r.U32();
  if (r.Failed() || version > 1) return false;
  Reader media(m.data(), size_t(mdhd.Body()), size_t(mdhd.End()));
  const uint8_t mediaVersion = VersionAndFlags(media).first;
  media.Skip(mediaVersion == 1 ? 16 : 8);
  t->timeScale = media.U32();
  if (media.Failed() || mediaVersion > 1 || t->timeScale == 0) return false;
  Reader handler(m.data(), size_t(hdlr.Body()), size_t(hdlr.End()));
  handler.Skip(8);
  const uint32_t kind = handler.U32();
  const bool sound = kind == Tag("soun");
  // Pictures or sound, with the media header of their kind: a recording
  // has no other tracks.
  Box kindHeader;
  if (!(sound ? Child(m, minf, Tag("smhd"), &kindHeader)
              : kind == Tag("vide") && Child(m, minf, Tag("vmhd"), &kindHeader)))
    return false;
  Reader descriptions(m.data(), size_t(stsd.Body()), size_t(stsd.End()));
  VersionAndFlags(descriptions);
  t->descriptions = descriptions.U32();
  if (handler.Failed() || descriptions.Failed() || t->descriptions == 0) return false;
  if (sound && Child(m, stbl, Tag("stts"), &stts)) {
    Reader times(m.data(), size_t(stts.Body()), size_t(stts.End()));
    VersionAndFlags(times);
    const uint32_t entries = times.U32(), count = times.U32(), length = times.U32();
    t->frames = !times.Failed() && entries == 1 && count == 0 && length == 1;
    if (t->frames) {
      t->frameBytes = FrameBytes(m, stsd);
      t->silence = SilenceOf(m, stsd);
    }
  }
  return true;
}

}  // namespace

int MovieDeclaration::Find(uint32_t id) const {
  for (size_t i = 0; i < tracks.size(); ++i)
    if (tracks[i].id == id) return int(i);
  return -1;
}

bool ReadMovieDeclaration(int fd, const Box& moov, MovieDeclaration* d) {
  std::vector<uint8_t> bytes;
  if (!boxes::ReadWhole(fd, moov, kMaxIndexBoxBytes, &bytes)) return false;
  return ReadMovieDeclaration(std::move(bytes), d);
}

bool ReadMovieDeclaration(std::vector<uint8_t> movieBox, MovieDeclaration* d) {
  d->movieBox = std::move(movieBox);
  return ReadMovieDeclarationInPlace(d);
}

bool ReadMovieDeclarationInPlace(MovieDeclaration* d) {
  d->timeScale = 0;
  d->tracks.clear();
  d->fragments = false;
  const Bytes& m = d->movieBox;
  Reader head(m.data(), 0, m.size());
  uint64_t size = head.U32();
  head.U32();
  int64_t headerBytes = 8;
  if (size == 1) {
    size = head.U64();
    headerBytes = 16;
  }
  if (head.Failed() || size != m.size()) return false;
  const Box whole{Tag("moov"), 0, headerBytes, int64_t(size)};
  bool header = false;
  std::vector<std::pair<uint32_t, TrackDefaults>> extends;
  const bool walked = boxes::ForEachBox(m, size_t(whole.Body()), size_t(whole.End()), [&](const Box& b) {
    // What only the top level holds: the box's size swallowed what follows it.
    if (b.type == Tag("moof") || b.type == Tag("mdat") || b.type == Tag("moov") || b.type == Tag("mfra") ||
        b.type == Tag("ftyp"))
      return false;
    if (b.type == Tag("mvhd")) {
      if (!HoldsItsVersion(m, b, 108, 120)) return false;
      Reader r(m.data(), size_t(b.Body()), size_t(b.End()));
      const uint8_t version = VersionAndFlags(r).first;
      r.Skip(version == 1 ? 16 : 8);
      d->timeScale = r.U32();
      header = !r.Failed() && version <= 1 && d->timeScale != 0;
      return header;
    }
    if (b.type == Tag("trak")) {
      DeclaredTrack t;
      if (!ReadTrack(m, b, &t) || d->Find(t.id) >= 0) return false;
      d->tracks.push_back(t);
    } else if (b.type == Tag("mvex")) {
      d->fragments = true;
      return boxes::ForEachBox(m, size_t(b.Body()), size_t(b.End()), [&](const Box& e) {
        if (e.type != Tag("trex")) return true;
        Reader r(m.data(), size_t(e.Body()), size_t(e.End()));
        VersionAndFlags(r);
        const uint32_t id = r.U32();
        TrackDefaults defaults;
        defaults.description = r.U32();
        defaults.duration = r.U32();
        defaults.size = r.U32();
        defaults.flags = r.U32();
        extends.emplace_back(id, defaults);
        return !r.Failed();
      });
    }
    return true;
  });
  for (const auto& [id, defaults] : extends)
    if (const int i = d->Find(id); i >= 0) d->tracks[size_t(i)].defaults = defaults;
  return walked && header && !d->tracks.empty();
}

}  // namespace media
