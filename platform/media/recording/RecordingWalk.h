#pragma once
// The walk of a recording's file, in one pass: its head (the writer's file
// type box, 16 reserved bytes, the first movie box that declares what the
// fragments hold), then its fragments, each taken only when it proves
// itself whole (FragmentHeader.h) and what follows it agrees (the next
// fragment's header, a box a killed writer leaves, or the end of the file,
// right at its end). Where what follows does not agree, the next header is
// looked for inside its data: one found there proves it short. Where what
// follows the last whole fragment is not one, the walk looks forward for
// the next whole one, and what it steps over is damage: it stays in the
// file, and its bytes are said with the fragment after it. A fragment that
// does not prove itself leaves no mark on where the walk looks next: its
// claimed sizes are not trusted, so fragments inside them are found.
//
// The head does not decide alone: the writer puts its movie box at a
// place of its own, and the fragments after it prove what it declares.
// Damage in the file type or the reserved bytes is judged by the other
// two. A movie box no fragment proves is read again as long as the
// reserved bytes say the head is (its own size damaged), else taken from
// the head's copy the writer keeps after its first fragment (WriterHead.h),
// else mended where one changed bit makes it one.
// Each byte is read a bounded number of times, whatever the file holds.
#include <cstdint>
#include <vector>

#include "recording/FragmentHeader.h"
#include "common/MovieBoxes.h"
#include "recording/MovieDeclaration.h"

namespace media {

// The writer's head: its file type box, then reserved bytes the finish
// makes the header of one media data box, then the first movie box. Its
// earlier head had no reserved bytes: the finish's header goes over the
// movie box's start there.
constexpr int64_t kFileTypeBytes = 20;
constexpr int64_t kMovieBoxAt = 36;
// Its file type box, as every recording begins.
extern const uint8_t kWriterFileType[kFileTypeBytes];

// What the head of a file holds as the writer makes it.
struct HeadMarks {
  bool type = false;  // the writer's file type box, byte for byte
  bool room = false;  // the reserved bytes: zeros, or marked as a 'free' box
  int64_t headBytes = 0;  // the head's length, as the reserved bytes carry it (0: they do not)
};
HeadMarks ReadHeadMarks(int fd);

class RecordingWalk {
 public:
  struct Item {
    boxes::Box box;   // the fragment's header ('moof')
    boxes::Box data;  // its data box, as far as its runs reach
    // Bytes stepped over just before it (damage), since the end of the
    // last whole fragment, or of the movie box.
    int64_t gapBytes = 0;
  };

  RecordingWalk(int fd, int64_t limit) : fd_(fd), limit_(limit), blocks_(fd, limit) {}

  // Reads the head (Next does it first). false when no declaration of
  // fragments can be read, or the file cannot be.
  bool ReadHead();
  // Walks fragments from `from` on as `d` declares them, the file's own
  // head not read (a file that holds the rest of another's fragments).
  void Continue(const MovieDeclaration& d, int64_t from);
  // The next whole fragment; false at the end of the walk.
  bool Next(Item* item);
  // A read failed (errno): the walk says nothing of the file.
  bool Failed() const { return failed_; }
  // Once Next answered false: what follows the last whole fragment is
  // damage (it may still hold what someone wants; its time is said), not
  // what a writer killed at work leaves (a fragment begun, the finish's
  // index).
  bool KeepsTail() const { return keepsTail_; }
  // Damage was stepped over, or follows the last whole fragment.
  bool Damaged() const { return damaged_; }
  // The movie box declares fragments (as it is, or mended).
  bool Declared() const { return declared_; }
  const MovieDeclaration& Declaration() const { return declaration_; }
  // Where the fragments begin: the end of the movie box.
  int64_t MovieBoxEnd() const { return movieEnd_; }
  // What of the head is as the writer makes it: the file type box, the
  // reserved bytes, and the movie box as it is followed by a whole fragment.
  const HeadMarks& Marks() const { return marks_; }
  bool MovieBoxAsWritten() const { return movieAsWritten_; }
  // The head is the writer's: at least two of its three parts are as it
  // makes them (one damage in the head leaves two).
  // Or it is the writer's earlier head (no reserved bytes: its movie box
  // right after the file type), as written.
  // Or its head's copy was found: its fragments are the writer's whatever
  // its head says.
  bool Ours() const {
    return earlierHead_ || copied_ || int(marks_.type) + int(marks_.room) + int(movieAsWritten_) >= 2;
  }
  // The declaration came from the head's copy: the head itself was damaged.
  bool HeadFromCopy() const { return copied_; }
  // The fragment Next gave last, its header read whole; taken, it is the
  // walk's no more.
  FragmentHeader TakeFragment() { return std::move(fragment_); }

  // Work done: bytes read from the file, and fragment headers looked at.
  int64_t BytesRead() const { return blocks_.BytesRead() + bytesRead_; }
  int64_t HeadersRead() const { return headersRead_; }

 private:
  bool Plausible(int64_t at);
  // The first plausible fragment header at or after `from` (looked for
  // no further than `until`), or -1.
  int64_t NextHeader(int64_t from, int64_t until = INT64_MAX);
  FragmentHeader::Reading ReadFragment(int64_t at);
  // A whole fragment ends at `end`: what is there agrees.
  bool Follows(int64_t end);
  bool Declare(std::vector<uint8_t> movieBox, int64_t end);
  // Reads the movie box at `at` as its size gives it; true when it declares
  // fragments.
  bool DeclareAt(int64_t at);
  // The movie box read as ending at `end`, whatever its size says.
  bool DeclareTo(int64_t end);
  // The head's copy, when the head itself declares nothing fragments prove.
  bool FromCopy();
  bool ProbeFrom(int64_t from);
  // The fragment header at `at` claims a size a writer's could have.
  bool Small(int64_t at);
  bool Mend();
  bool Give(Item* item, int64_t next);
  bool End();
  bool CutShortFrom(int64_t at);

  int fd_;
  int64_t limit_;
  boxes::FileBlocks blocks_;
  HeadMarks marks_;
  MovieDeclaration declaration_;
  std::vector<uint32_t> frameBytes_;  // of each PCM sound track, once known
  FragmentHeader fragment_;
  int64_t movieEnd_ = 0;
  int64_t lastEnd_ = 0;  // where the last whole fragment (or the movie box) ends
  int64_t next_ = 0;  // where the next header is looked for first
  FragmentHeader::Reading lastRead_ = FragmentHeader::Reading::kDamaged;  // of a fragment at lastEnd_
  int64_t headersRead_ = 0;
  int64_t bytesRead_ = 0;
  bool headRead_ = false;
  bool declared_ = false;
  bool movieAsWritten_ = false;
  bool earlierHead_ = false;
  bool copied_ = false;
  bool failed_ = false;
  bool keepsTail_ = false;
  bool ended_ = false;
  bool damaged_ = false;
};

}  // namespace media
