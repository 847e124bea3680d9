#pragma once
// The walk of a recording's file, in one pass: its file type, reserved box
// and first movie box (what it declares), then its fragments, each taken
// only when it proves itself whole (FragmentHeader.h). Where what follows
// the last whole fragment is not one, the walk looks forward for the next
// whole one, and what it steps over is damage: it stays in the file, and
// its bytes are said with the fragment after it. A fragment that does not
// prove itself leaves no mark on where the walk looks next: its claimed
// sizes are not trusted, so fragments inside them are found. Only what a
// writer killed at work leaves after the last whole fragment (a fragment
// begun, the finish's index) is cut; damage there is kept to the end.
// Each byte is read a bounded number of times, whatever the file holds.
#include <cstdint>
#include <vector>

#include "FragmentHeader.h"
#include "MovieBoxes.h"
#include "MovieDeclaration.h"

namespace media {

class RecordingWalk {
 public:
  struct Item {
    boxes::Box box;   // a box before the fragments, or a fragment's header ('moof')
    boxes::Box data;  // a fragment's data box, as far as its runs reach
    bool fragment = false;
    // Bytes stepped over just before it (damage), since the end of the
    // last whole fragment, or of the movie box.
    int64_t gapBytes = 0;
  };

  RecordingWalk(int fd, int64_t limit) : fd_(fd), limit_(limit), top_(fd, limit), blocks_(fd, limit) {}

  // The next box before the fragments, or the next whole fragment; false
  // at the end of the walk.
  bool Next(Item* item);
  // A read failed (errno): the walk says nothing of the file.
  bool Failed() const { return failed_; }
  // Once Next answered false: what follows the last whole fragment is
  // damage, kept to the end (it may still hold what someone wants), not
  // what a writer killed at work leaves (which goes).
  bool KeepsTail() const { return keepsTail_; }
  // Damage was stepped over, or is kept at the end.
  bool Damaged() const { return damaged_; }
  // A fragment header was met where a box was looked for, whole or not.
  bool SawFragmentHeader() const { return sawHeader_; }
  // The movie box was given and declares fragments: what it declares.
  bool Declared() const { return declared_; }
  const MovieDeclaration& Declaration() const { return declaration_; }
  // The fragment Next gave last, its header read whole; taken, it is the
  // walk's no more.
  FragmentHeader TakeFragment() { return std::move(fragment_); }

  // Work done: bytes read from the file, and fragment headers looked at.
  int64_t BytesRead() const { return blocks_.BytesRead() + int64_t(declaration_.movieBox.size()); }
  int64_t HeadersRead() const { return headersRead_; }

 private:
  bool NextBeforeFragments(Item* item);
  bool Plausible(int64_t at);
  FragmentHeader::Reading ReadFragment(int64_t at, bool walked);
  bool Give(Item* item);
  bool End();
  bool CutShortFrom(int64_t at);

  int fd_;
  int64_t limit_;
  boxes::TopLevel top_;
  boxes::FileBlocks blocks_;
  MovieDeclaration declaration_;
  std::vector<uint32_t> frameBytes_;  // of each PCM sound track, once known
  FragmentHeader fragment_;
  int64_t lastEnd_ = 0;  // where the last whole fragment (or the movie box) ends
  FragmentHeader::Reading lastRead_ = FragmentHeader::Reading::kDamaged;  // of a fragment there
  int64_t headersRead_ = 0;
  bool declared_ = false;
  bool failed_ = false;
  bool keepsTail_ = false;
  bool ended_ = false;
  bool damaged_ = false;
  bool sawHeader_ = false;
};

}  // namespace media
