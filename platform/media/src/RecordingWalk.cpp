#include "RecordingWalk.h"

#include <algorithm>
#include <cerrno>
#include <utility>

namespace media {
namespace {

using boxes::Box;
using boxes::Tag;
using Reading = FragmentHeader::Reading;

// What a writer's finish puts after the last fragment: its random-access
// index, the plain movie's index, room.
bool OfTheFinish(uint32_t type) {
  return type == Tag("mfra") || type == Tag("moov") || type == Tag("free") || type == Tag("skip");
}

// The boxes a writer puts after its last whole fragment.
const char* const kWriters[] = {"moof", "mfra", "moov", "free", "skip"};

}  // namespace

bool RecordingWalk::Next(Item* item) {
  if (failed_ || ended_) return false;
  if (!declared_) return NextBeforeFragments(item);
  // The next whole fragment where the last one ended, or else the first
  // whole one after that; each fragment header looked at tells how far it
  // was read, and no other header starts within that.
  int64_t at = lastEnd_;
  Reading read = lastRead_ = ReadFragment(at, true);
  while (!failed_) {
    if (read == Reading::kWhole) return Give(item);
    const int64_t from = std::max(at + 1, fragment_.StoppedAt());
    const int64_t tag = from > limit_ - 8 ? -1 : blocks_.Find(from + 4, "moof");
    failed_ = blocks_.Failed();
    if (tag < 0) break;
    at = tag - 4;
    read = Plausible(at) ? ReadFragment(at, false) : Reading::kDamaged;
  }
  return failed_ ? false : End();
}

bool RecordingWalk::NextBeforeFragments(Item* item) {
  Box box;
  if (!top_.Next(&box)) {
    failed_ = top_.Failed();
    ended_ = true;
    return false;
  }
  *item = {box, {}, false, 0};
  if (box.type == Tag("moof")) {
    // A fragment before the movie box: nothing declares what it holds.
    sawHeader_ = true;
    item->fragment = true;
    ended_ = true;
  } else if (box.type == Tag("moov")) {
    errno = 0;
    declared_ = ReadMovieDeclaration(fd_, box, &declaration_) && declaration_.fragments;
    failed_ = !declared_ && errno != 0;
    ended_ = !declared_;
    // Nothing declares what follows a movie box that is not a recording's:
    // it is damage, kept.
    damaged_ = keepsTail_ = ended_ && box.End() < limit_;
    lastEnd_ = box.End();
    for (const DeclaredTrack& t : declaration_.tracks) frameBytes_.push_back(t.frameBytes);
  }
  return !failed_;
}

// A fragment header's size and its sequence number's box, as the scan
// meets a header's type: most of what only looks like a header ends here.
bool RecordingWalk::Plausible(int64_t at) {
  const uint8_t* head = blocks_.At(at, 16);
  if (!head) return true;  // near the end: read as any other
  const uint32_t size = uint32_t(head[0]) << 24 | uint32_t(head[1]) << 16 | uint32_t(head[2]) << 8 | head[3];
  return size == 1 || (size >= 40 && size <= kMaxFragmentHeaderBytes && std::equal(head + 12, head + 16, "mfhd"));
}

FragmentHeader::Reading RecordingWalk::ReadFragment(int64_t at, bool walked) {
  ++headersRead_;
  const Reading read = fragment_.Read(blocks_, at, declaration_, frameBytes_);
  failed_ = failed_ || blocks_.Failed();
  // Where a box was looked for: a header, whole or not, whatever its fate.
  if (walked && !failed_ && at <= limit_ - 8) {
    const uint8_t* head = blocks_.At(at, 8);
    sawHeader_ = sawHeader_ || (head && Tag("moof") == (uint32_t(head[4]) << 24 | uint32_t(head[5]) << 16 |
                                                         uint32_t(head[6]) << 8 | uint32_t(head[7])));
  }
  return read;
}

bool RecordingWalk::Give(Item* item) {
  const int64_t gap = fragment_.Header().at - lastEnd_;
  damaged_ = damaged_ || gap > 0;
  *item = {fragment_.Header(), fragment_.Data(), true, gap};
  lastEnd_ = fragment_.Data().End();
  for (const TrackFragment& tf : fragment_.Tracks())
    if (frameBytes_[tf.track] == 0) frameBytes_[tf.track] = tf.frameBytes;
  return true;
}

bool RecordingWalk::End() {
  ended_ = true;
  if (lastEnd_ < limit_ && !CutShortFrom(lastEnd_)) {
    keepsTail_ = true;
    damaged_ = true;
  }
  return false;
}

// What a writer killed at work leaves after its last whole fragment: a
// fragment begun (all of it there as a writer writes it), the finish's
// boxes, a box header not yet whole.
bool RecordingWalk::CutShortFrom(int64_t at) {
  for (;;) {
    if (at == limit_) return true;
    if (limit_ - at < 8) {
      // The start of a box header: as much of its type as there is is one
      // of a writer's.
      const uint8_t* head = blocks_.At(at, size_t(limit_ - at));
      failed_ = blocks_.Failed();
      const size_t type = size_t(limit_ - at) - 4;
      return head && limit_ - at > 4 &&
             std::any_of(std::begin(kWriters), std::end(kWriters),
                         [&](const char* t) { return std::equal(head + 4, head + 4 + type, t); });
    }
    const uint8_t* head = blocks_.At(at, 8);
    if (!head) {
      failed_ = blocks_.Failed();
      return false;
    }
    const uint32_t type = uint32_t(head[4]) << 24 | uint32_t(head[5]) << 16 | uint32_t(head[6]) << 8 | head[7];
    // Read once already where the last whole fragment ended.
    if (type == Tag("moof")) return (at == lastEnd_ ? lastRead_ : ReadFragment(at, false)) == Reading::kCutShort;
    Box box;
    bool cutShort = false;
    errno = 0;
    if (!boxes::ReadBox(fd_, at, limit_, &box, &cutShort)) {
      failed_ = !cutShort && errno != 0;
      return cutShort && OfTheFinish(type);
    }
    if (!OfTheFinish(type)) return false;
    at = box.End();
  }
}

}  // namespace media
