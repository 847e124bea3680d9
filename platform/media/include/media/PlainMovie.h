#pragma once
// A recording is written as fragments, each with its own index, so that a
// program that dies loses at most the last one. Many programs read a movie's
// length from its header alone, which for fragments says nothing; once the
// recording ends the same file becomes a plain movie, and not a byte of its
// pictures or sound moves: one index for the whole movie is written after the
// last fragment, then the 16 bytes after the file type become the header of
// one media data box holding the first movie box and every fragment, which
// readers skip. At every instant the file is a whole movie: fragments,
// fragments with an index after them (readers take the first movie box), or
// the plain movie. Its cost is the index, not the recording.
#include <cstdint>
#include <functional>
#include <string>

namespace media {

struct PlainMovieResult {
  std::string movie;  // the name it took; empty when it kept its temporary name
  int64_t durationMs = 0;
  int64_t unreadMs = 0;  // of that, what damage between fragments kept from being read
  // A part of it does not agree with the rest: a fragment that does not
  // follow the one before by its own numbers, or time scales that disagree.
  bool disagrees = false;
  // Fragments that did not follow the rest were left out of its time (their
  // bytes stay in the file).
  bool leftOut = false;
  // Still fragments, as written: its index found no room on the disk, or
  // could not be made or written.
  bool keptAsWritten = false;
  // Its fragments could not be read or indexed: the file was not changed.
  bool unreadable = false;
  // Another program came to the file meanwhile: it was left where the
  // finish stood (unchanged, or a plain movie under its temporary name).
  bool interrupted = false;
  std::string error;  // why it is not a plain movie, in a line
  int errorNumber = 0;  // the system's error behind `error`, when there was one
};

// The recording `temporary`, open as `fd` for reading and writing, locked by
// the caller and its only link, with whole fragments in its first `length`
// bytes (WholeFragmentsLength at a finish, the whole file in a recovery):
// cut after them, made a plain movie and named
// `moviePath`, or the next free name. When that cannot be done it keeps its
// fragments as they were written and, with `nameWhenKept`, still takes the
// movie's name (a finish); else it keeps its temporary name (a recovery, to be
// tried again). `othersAway`, when given, is asked just before the file is
// first changed (`begun` false) and just before it takes its name (true)
// whether no other program has come to it: when one has, the file is left
// where it stands.
PlainMovieResult FinishRecordingInPlace(const std::string& temporary, int fd, int64_t length,
                                        const std::string& moviePath, bool nameWhenKept,
                                        const std::function<bool(bool begun)>& othersAway = {});

// Test hook: called as a recording's file is made and at each step of making
// a recording a plain movie (at the end of a recording, and in a recovery),
// so that a test can act or kill the program there. Null switches it off.
enum class PlainMovieStep {
  kCreated,       // a recording's file is made under its temporary name, not yet locked
  kCopied,        // a recovery's copy of a leftover linked elsewhere is made, not yet in its place
  kCut,           // cut after the last whole fragment
  kIndexing,      // half of the index written
  kIndexed,       // the index written and synced
  kPlainInPlace,  // the media data header written and synced: a plain movie, under its temporary name
  kSynced,        // what was written so far is on the disk (the index, then the header)
  kListed,        // a recovery has listed the folder and looked at each file it may take, not yet taken one
  kTaking,        // a recovery has a leftover's index made, and asks whether it may change the file
};
void SetPlainMovieStepHook(std::function<void(PlainMovieStep)> hook);

}  // namespace media
