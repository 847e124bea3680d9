/*
 * Reads a movie box into memory and draws from it the movie's time scale, each track's id, time
 * scale, count of sample descriptions and, for fragmented files, the track defaults; sound tracks
 * whose time-to-sample table has one entry with count 0 and length 1 also get their PCM frame
 * size. ReadTrack and FrameBytes each parse boxes found by Child inside the buffered bytes
 * `movieBox`, so every offset is relative to that buffer. Defaults from the extends box are
 * gathered first and matched to tracks by id only after the whole walk.
 */
#include "MovieDeclaration.h"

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
  // The skips follow the classic sound description: for example a version 0 "sowt" entry with 2
  // channels of 16 bits gives 2 * (16 / 8) = 4 bytes.
  Reader r(m.data(), size_t(stsd.Body()), size_t(stsd.End()));
  r.Skip(8);  // version, flags, count
  r.Skip(4);  // the entry's size
  const uint32_t format = r.U32();
  r.Skip(8);  // reserved, data reference
  const uint16_t version = r.U16();
  r.Skip(6);  // revision, vendor
  const uint16_t channels = r.U16(), bits = r.U16();
  r.Skip(8);  // compression, packet size, rate
  // Version 1 adds four words after the sample rate; the third, bytes per frame, is returned as
  // written.
  if (version == 1) {
    r.Skip(8);  // samples and bytes per packet
    const uint32_t bytes = r.U32();
    return r.Failed() ? 0 : bytes;
  }
  static const uint32_t kPlain[] = {Tag("sowt"), Tag("twos"), Tag("raw "), Tag("in24"),
                                    Tag("in32"), Tag("fl32"), Tag("fl64")};
  const bool plain = std::find(std::begin(kPlain), std::end(kPlain), format) != std::end(kPlain);
  // A bit depth that is not whole bytes, such as 12, gives 0 rather than a rounded size.
  if (r.Failed() || version != 0 || !plain || bits % 8 != 0) return 0;
  return uint32_t(channels) * (bits / 8);
}

bool ReadTrack(const Bytes& m, const Box& trak, DeclaredTrack* t) {
  Box tkhd, mdia, mdhd, hdlr, minf, stbl, stsd, stts;
  if (!Child(m, trak, Tag("tkhd"), &tkhd) || !Child(m, trak, Tag("mdia"), &mdia) ||
      !Child(m, mdia, Tag("mdhd"), &mdhd) || !Child(m, mdia, Tag("hdlr"), &hdlr) ||
      !Child(m, mdia, Tag("minf"), &minf) || !Child(m, minf, Tag("stbl"), &stbl) ||
      !Child(m, stbl, Tag("stsd"), &stsd))
    return false;
  Reader r(m.data(), size_t(tkhd.Body()), size_t(tkhd.End()));
  const uint8_t version = VersionAndFlags(r).first;
  // Version 1 keeps 64-bit creation and modification times, version 0 32-bit ones; the same layout
  // is used for mdhd below.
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
  const bool sound = handler.U32() == Tag("soun");
  Reader descriptions(m.data(), size_t(stsd.Body()), size_t(stsd.End()));
  VersionAndFlags(descriptions);
  t->descriptions = descriptions.U32();
  if (handler.Failed() || descriptions.Failed() || t->descriptions == 0) return false;
  // Only a sound track with a single stts entry of count 0 and length 1 gets `frames`; its frame
  // size may still be 0 when FrameBytes cannot tell.
  if (sound && Child(m, stbl, Tag("stts"), &stts)) {
    Reader times(m.data(), size_t(stts.Body()), size_t(stts.End()));
    VersionAndFlags(times);
    const uint32_t entries = times.U32(), count = times.U32(), length = times.U32();
    t->frames = !times.Failed() && entries == 1 && count == 0 && length == 1;
    if (t->frames) t->frameBytes = FrameBytes(m, stsd);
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
  // The box is copied whole, up to kMaxIndexBoxBytes, so the readers below work on memory, not on
  // `fd`.
  if (!boxes::ReadWhole(fd, moov, kMaxIndexBoxBytes, &d->movieBox)) return false;
  const Bytes& m = d->movieBox;
  // The same box rebased to offset 0 of the copied bytes, its header length kept.
  const Box whole{moov.type, 0, moov.header, moov.size};
  bool header = false;
  std::vector<std::pair<uint32_t, TrackDefaults>> extends;
  const bool walked = boxes::ForEachBox(m, size_t(whole.Body()), size_t(whole.End()), [&](const Box& b) {
    if (b.type == Tag("mvhd")) {
      Reader r(m.data(), size_t(b.Body()), size_t(b.End()));
      const uint8_t version = VersionAndFlags(r).first;
      r.Skip(version == 1 ? 16 : 8);
      d->timeScale = r.U32();
      header = !r.Failed() && version <= 1 && d->timeScale != 0;
      return header;
    }
    if (b.type == Tag("trak")) {
      DeclaredTrack t;
      // A track that cannot be read, or a repeated track id, rejects the whole declaration.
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
  // Applied after the walk because mvex may come before the tracks; a trex naming no known track
  // is dropped.
  for (const auto& [id, defaults] : extends)
    if (const int i = d->Find(id); i >= 0) d->tracks[size_t(i)].defaults = defaults;
  return walked && header && !d->tracks.empty();
}

}  // namespace media
