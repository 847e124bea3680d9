#pragma once
// The top-level boxes of a recording's file, read past damage. A recording's
// fragments each carry their own index, so damage to one (a page of zeros,
// a flipped bit in a size) loses that one only: where a box is not whole
// with more of the file after it, or a fragment header does not parse or
// lacks its data right after it, the walk steps to the next whole fragment.
// What it stepped over stays in the file; only a last fragment (or an index)
// that runs past the end of the file is cut.
#include <cstdint>
#include <vector>

#include "MovieBoxes.h"

namespace media {

class RecordingWalk {
 public:
  struct Item {
    boxes::Box box;   // a top-level box, or a fragment's header ('moof')
    boxes::Box data;  // a fragment's media data box, right after its header
    bool fragment = false;
    bool afterDamage = false;  // damage was stepped over just before it
  };

  RecordingWalk(int fd, int64_t limit) : fd_(fd), limit_(limit), top_(fd, limit) {}

  // The next box or whole fragment; false at the end of the walk.
  bool Next(Item* item);
  // A read failed (errno): the walk says nothing of the file.
  bool Failed() const { return failed_; }
  // Once Next answered false: what follows the last whole box or fragment
  // is damage, kept to the end (it may still hold what someone wants), not
  // a box cut short by the end of the file (which goes).
  bool KeepsTail() const { return keepsTail_; }
  // Damage was stepped over, or is kept at the end.
  bool Damaged() const { return damaged_; }
  // A fragment header was met, whole or not.
  bool SawFragmentHeader() const { return sawHeader_; }
  int64_t FileTypeEnd() const { return top_.FileTypeEnd(); }
  // The header of the fragment Next gave last, read whole.
  const std::vector<uint8_t>& FragmentHeader() const { return header_; }

 private:
  bool ReadFragment(const boxes::Box& moof, boxes::Box* data, bool* shape);
  bool StepPast(int64_t from);
  bool End(int64_t at);
  bool CutShortFrom(int64_t at);

  int fd_;
  int64_t limit_;
  boxes::TopLevel top_;
  std::vector<uint8_t> header_;
  bool failed_ = false;
  bool keepsTail_ = false;
  bool ended_ = false;
  bool damaged_ = false;
  bool pending_ = false;
  bool sawHeader_ = false;
  bool shapeAfter_ = false;  // a fragment's shape met past the last whole one
};

}  // namespace media
