/*
 * Turns an open movie's facts into a flat run of bytes and back, for the reading process to send
 * after an open and the program to take in. Writer appends each field's raw bytes in a fixed
 * order, and strings as a 32-bit length followed by their bytes. Reader takes them out in that
 * same order and fails on any shortfall. A decode is accepted only when the bytes end exactly
 * after the last field, every flag is 0 or 1, and the facts pass Sane.
 */
#include "reading/ReaderProtocol.h"

#include <cstring>
#include <type_traits>

#include "media/Reading.h"

namespace media::reader {

namespace {

// Writer cuts strings longer than this and Reader refuses them, so both ends agree on the bound.
constexpr size_t kMostNameBytes = 1024;

class Writer {
 public:
  template <typename T>
  void Put(T value) {
    static_assert(std::is_trivially_copyable_v<T>);
    // The value's bytes are copied as they lie in memory, so only a reader built with the same
    // layout and byte order reads them back.
    const auto* at = reinterpret_cast<const uint8_t*>(&value);
    bytes_.insert(bytes_.end(), at, at + sizeof value);
  }
  void Put(const std::string& text) {
    const size_t n = std::min(text.size(), kMostNameBytes);
    Put(uint32_t(n));
    bytes_.insert(bytes_.end(), text.begin(), text.begin() + ptrdiff_t(n));
  }
  std::vector<uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
};

class Reader {
 public:
  Reader(const uint8_t* at, size_t size) : at_(at), left_(size) {}
  template <typename T>
  bool Get(T* value) {
    // Fails when fewer bytes remain than the field needs, and leaves the position where it was.
    if (left_ < sizeof(T)) return false;
    std::memcpy(value, at_, sizeof(T));
    at_ += sizeof(T);
    left_ -= sizeof(T);
    return true;
  }
  bool Get(std::string* text) {
    uint32_t n = 0;
    // The length is checked against both the bound and what remains before any byte is copied: a
    // length of 2000 fails even when 2000 bytes follow.
    if (!Get(&n) || n > kMostNameBytes || n > left_) return false;
    text->assign(reinterpret_cast<const char*>(at_), n);
    at_ += n;
    left_ -= n;
    return true;
  }
  // True only when every byte was taken, so trailing bytes make a decode fail.
  bool Done() const { return left_ == 0; }

 private:
  const uint8_t* at_;
  size_t left_;
};

bool Sane(const MovieFacts& f) {
  auto fits = [](Size s) {
    // The natural and coded sizes may each be up to four times the largest side here; the coded
    // size is held tighter below.
    return s.width >= 0 && s.height >= 0 && s.width <= kLargestPictureSide * 4 && s.height <= kLargestPictureSide * 4;
  };
  if (!f.hasVideo && !f.hasSound) return false;
  if (!fits(f.natural) || !fits(f.video.size)) return false;
  // The pixel count is taken in 64 bits, so that two large sides cannot overflow before the
  // comparison.
  if (f.video.size.width > kLargestPictureSide || f.video.size.height > kLargestPictureSide ||
      int64_t(f.video.size.width) * f.video.size.height > kLargestPicturePixels)
    return false;
  if (f.duration < 0) return false;
  if (f.hasSound && (f.soundChannels == 0 || f.soundRate == 0)) return false;
  return true;
}

}  // namespace

std::vector<uint8_t> EncodeFacts(const MovieFacts& f) {
  Writer w;
  w.Put(uint8_t(f.hasVideo));
  w.Put(uint8_t(f.hasSound));
  const VideoDescription& v = f.video;
  w.Put(v.type), w.Put(v.vendor), w.Put(v.hRes), w.Put(v.vRes), w.Put(v.depth), w.Put(v.size.width);
  w.Put(v.size.height), w.Put(v.dataRate), w.Put(v.dataSize), w.Put(v.frameCount), w.Put(v.durationMs);
  w.Put(v.frameRate), w.Put(v.codecName), w.Put(uint8_t(v.mpeg));
  const SoundDescription& s = f.sound;
  w.Put(s.format), w.Put(s.vendor), w.Put(s.channels), w.Put(s.bits), w.Put(s.dataRate), w.Put(s.dataSize);
  w.Put(s.durationMs), w.Put(s.sampleRate), w.Put(s.name);
  w.Put(f.natural.width), w.Put(f.natural.height), w.Put(f.duration), w.Put(f.soundRate), w.Put(f.soundChannels);
  w.Put(uint8_t(f.picturesUnreadable));
  return w.Take();
}

bool DecodeFacts(const uint8_t* bytes, size_t size, MovieFacts* out) {
  if (!bytes || !out) return false;
  Reader r(bytes, size);
  MovieFacts f;
  uint8_t hasVideo = 0, hasSound = 0, mpeg = 0, unreadable = 0;
  VideoDescription& v = f.video;
  SoundDescription& s = f.sound;
  const bool whole =
      r.Get(&hasVideo) && r.Get(&hasSound) && r.Get(&v.type) && r.Get(&v.vendor) && r.Get(&v.hRes) &&
      r.Get(&v.vRes) && r.Get(&v.depth) && r.Get(&v.size.width) && r.Get(&v.size.height) && r.Get(&v.dataRate) &&
      r.Get(&v.dataSize) && r.Get(&v.frameCount) && r.Get(&v.durationMs) && r.Get(&v.frameRate) &&
      r.Get(&v.codecName) && r.Get(&mpeg) && r.Get(&s.format) && r.Get(&s.vendor) && r.Get(&s.channels) &&
      r.Get(&s.bits) && r.Get(&s.dataRate) && r.Get(&s.dataSize) && r.Get(&s.durationMs) && r.Get(&s.sampleRate) &&
      r.Get(&s.name) && r.Get(&f.natural.width) && r.Get(&f.natural.height) && r.Get(&f.duration) &&
      r.Get(&f.soundRate) && r.Get(&f.soundChannels) && r.Get(&unreadable) && r.Done();
  // Flags are read as bytes and set only once each is known to be 0 or 1.
  if (!whole || hasVideo > 1 || hasSound > 1 || mpeg > 1 || unreadable > 1) return false;
  f.picturesUnreadable = unreadable;
  f.hasVideo = hasVideo;
  f.hasSound = hasSound;
  v.mpeg = mpeg;
  // *out is written only after every check passes, so a failed decode leaves it untouched.
  if (!Sane(f)) return false;
  *out = std::move(f);
  return true;
}

}  // namespace media::reader
