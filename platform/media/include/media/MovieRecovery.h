#pragma once
// Recordings that their program left unfinished. A recording is written as
// fragments (an index every half second) under a hidden temporary name
// beside its movie, ".<name>.part", held locked by its writer; once finished
// the same file becomes a plain movie in place (PlainMovie.h) and takes the
// movie's name. A program killed meanwhile, or a disk that filled up, leaves
// the temporary file at one of the states between: fragments up to the last
// whole one (maybe a fragment cut short, or an index after them, whole or
// not), or the plain movie.
#include <cstdint>
#include <string>
#include <vector>

namespace media {

// The temporary name a recording of `moviePath` is written under:
// ".<name>.part" in the same folder.
std::string RecordingTemporaryPath(const std::string& moviePath);

// How many leading bytes of a fragmented movie file the writer's own finish
// keeps: the header, the movie box and every fragment (its index and its
// data) that is there whole, up to the end of the last one; damage between
// them (a fragment that does not prove itself whole, a box of a size no box
// has) is stepped over and kept, and so is damage after the last one, to the
// end of the file; only what the writer itself left after the last one (a
// fragment begun, its random-access index) is not counted. A recovery keeps
// every byte whatever this says. 0 when not one whole fragment is.
// `fragments` gets their count.
int64_t WholeFragmentsLength(int fd, int64_t* fragments = nullptr);

// Renames `from` to `moviePath`, or to "<name> (2).<ext>" and so on when
// that name is taken: never over another file. The name it took, or empty.
std::string RenameToFreeName(const std::string& from, const std::string& moviePath);

// A file as the file system knows it: a leftover that cannot be made into a
// movie is passed over until one of these changes.
struct LeftoverIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t modifiedSeconds = 0;
  int64_t modifiedNanoseconds = 0;
  bool operator==(const LeftoverIdentity&) const = default;
};

struct RecoveredRecording {
  std::string temporary;  // the unfinished recording found
  std::string movie;      // the movie it became; empty when nothing was kept
  int64_t durationMs = 0;
  // Of the recording, what damage kept from being read (its fragments that
  // were lost between whole ones); 0 when every fragment was whole.
  int64_t unreadMs = 0;
  // A part of the movie does not agree with the rest (a fragment that does
  // not follow the one before by its own numbers, time scales that
  // disagree): it may not play as it should there.
  bool disagrees = false;
  // Fragments that did not follow the ones kept (an older recording's
  // blocks at its end, a piece spliced in) were left out of the movie's
  // time; their bytes are kept in its file.
  bool leftOut = false;
  // Nothing was recorded in it (it ends before the first fragment's data),
  // or it was only a second name of a movie named in the folder: it was
  // removed. Otherwise, with no movie, it is left as it was.
  bool removed = false;
  // Left as it was for a later try (no room on the disk, or it could not be
  // read now): why, in a line for the user.
  std::string why;
  // With `why`: the system's error that stopped it, when one did (ENOSPC or
  // EDQUOT: no room on the disk; EROFS: its disk is read-only; EACCES: it
  // cannot be read, or with `folderNotWritable` its folder cannot be
  // written); else 0.
  int errorNumber = 0;
  // With `why`: the program may not write the leftover's folder, where its
  // movie would take its name. Nothing of it was changed.
  bool folderNotWritable = false;
  // With `why`: it is a movie already (made when its recording was
  // stopped), and waits only for its name.
  bool waitsForName = false;
  // It held the rest of `movie`, which came later as a file of its own (a
  // copy taken in two): joined to that movie, and its name removed.
  bool joined = false;
  // Another program has it open, or may still be writing it (a copy on its
  // way in): left untouched, to be looked at again.
  bool busy = false;
  // With `why`: nothing in it can be made into a movie, whatever the room
  // on the disk or the permissions (not one whole fragment, or not a
  // recording of this program at all); only a change to the file could. It
  // is passed over while it stays as `identity` says.
  bool lasting = false;
  // Passed over as asked (RecoverRecordings' `passOver`): not read at all.
  bool passedOver = false;
  LeftoverIdentity identity;
  // It had been made a movie already, when its recording was stopped, and
  // only its name was missing (its folder could not be written then).
  bool namedLate = false;
  // A movie kept as recorded under its own name (its index found no room
  // when it was made): made a plain movie in place, keeping its name, when
  // `movie` is set; else left as it is for a later try.
  bool keptAsWritten = false;
};

// Recovers the unfinished recordings in `folder`, in the order of their
// names: hidden files named as a recording's temporary file
// (".<name>.mov.part"). Only the writer's own are changed, known by their
// content (its head, judged with the fragments after it, or the copy of its
// head the writer keeps after the first fragment); another file under such
// a name is left as it is and named, and so is one of ours nothing can be
// made of, unless it holds the rest of the movie of its name (a copy taken
// in two), which is joined to that movie. Recordings still being written
// (their writer holds its locks on them) are left alone, and so is every
// other file. Each is finished in place as the writer finishes one (its
// cost is its index), every byte of it kept, except a file with more links
// than its name here: that one is copied first (when the disk has room for
// it) and keeps its bytes elsewhere. A recovered movie never takes the name
// of another file. One of ours that cannot be opened for reading is named
// with why, and so is one on a read-only disk or in a folder the program
// may not write (unchanged). Movies kept as recorded (".mov" files whose
// head is the writer's file type and reserved box, still in fragments; only
// their heads are read) are finished in place under their own names. A file
// is taken only while the kernel's lease says no other program has it open
// (for writing, when it is only read), and left where it stands when one
// opens it meanwhile, and only once this process has seen it unchanged for
// `leasedQuietMs` milliseconds (a writer that closes between its writes, or
// writes through another mount the lease does not see); where no lease is
// granted, `quietMs`. Its file's times are never held against the clock. One
// that changed between two looks is left `busy` too. Leftovers no longer
// than the head their writer wrote before its first fragment (the length
// its reserved bytes carry) go without a word: the one removal. Those that
// are as one of `passOver` says are not read. Its work grows with the
// leftovers: run it beside the window.
std::vector<RecoveredRecording> RecoverRecordings(const std::string& folder, int64_t quietMs = 0,
                                                  const std::vector<LeftoverIdentity>& passOver = {},
                                                  int64_t leasedQuietMs = 0);

}  // namespace media
