#pragma once
// What a program that died left in the media folder's "Capture" folder is
// seen to when the program starts, whichever page it starts on, and when
// another media folder is chosen, beside the window on a thread of its own
// (a folder scan and the recordings grow with the user's data, and the
// window must come up and answer meanwhile): the hidden files of saves it
// did not finish go, and the recordings it did not finish become movies.
// Only files of the forms our writers make are touched; a recording still
// being written is left to its writer, and one another program has open (a
// copy on its way in) is looked at again until the kernel says none has.
// Movies kept as recorded for want of room are finished under their names.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "media/MovieRecovery.h"

// Removes from `mediaFolder`/Capture what killed photo and movie saves left.
void SweepCaptureFolder(const std::u16string& mediaFolder);

// A leftover recording that could not become a movie now: it stays as it
// is and is tried again at the next start; or, `lasting`, one that nothing
// but a change to it could make a movie of: it is named once, and not read
// again while it stays as `identity` says.
struct WaitingRecording {
  std::string path;      // the hidden file it is now
  std::u16string file;   // and its name, as the user finds it
  std::u16string movie;  // the name its movie will have
  std::u16string why;    // a line for the user; may be empty
  enum class Cause { kOther, kNoRoom, kUnreadable, kReadOnly, kFolderNotWritable } cause = Cause::kOther;
  // With kFolderNotWritable: a movie already, it waits only for its name.
  bool waitsForName = false;
  bool lasting = false;
  media::LeftoverIdentity identity;
};

// A movie a recovery made.
struct RecoveredMovie {
  std::u16string name;   // as the user finds it
  std::string path;
  int64_t unreadMs = 0;  // of the recording, what damage kept from being read
  // Made at Stop, it could not take its name then (its folder could not be
  // written): it has it now. Else the program stopped while it recorded.
  bool namedLate = false;
  // A part of it does not agree with the rest of the recording.
  bool disagrees = false;
  // Parts that did not follow the rest were left out of it.
  bool leftOut = false;
  // Its rest, which came later as a file of its own (a copy taken in two),
  // was joined to it: it was not being recorded when the program stopped.
  bool joined = false;
};

struct CaptureRecovery {
  std::u16string mediaFolder;
  std::vector<RecoveredMovie> movies;
  std::vector<WaitingRecording> waiting;
  // A leftover another program may still be writing: looked at again soon.
  bool busy = false;
  std::vector<std::string> trace;  // a line for the trace per leftover
};

// Where the file system grants no lease (which tells that no other program
// has a leftover open), how long a leftover must have stayed unchanged to be
// taken: far longer than a copy on its way in stalls. How soon a folder
// with a leftover another program may be at is looked at again.
inline constexpr int64_t kLeftoverQuietMs = 60000;
inline constexpr uint32_t kLookAgainMs = 2500;
// Where a lease is granted, how long a leftover must have stayed unchanged
// all the same: a lease does not see a writer that closes between its
// writes, or one that writes through another mount of the folder, and a
// recording's writer writes a fragment every half second.
inline constexpr int64_t kLeasedQuietMs = 3000;

// Sweeps `mediaFolder`/Capture (SweepCaptureFolder) and makes movies of its
// unfinished recordings, here and now (any thread). The movies made are
// noted until told (UntoldRecoveredMovies.h); those an earlier recovery made
// and no one was told of come first.
CaptureRecovery RecoverCaptureRecordings(const std::u16string& mediaFolder);

// Recovers folders one after another on a worker thread and hands each
// outcome to `done` on the main thread. A folder asked for again while it
// waits or is recovered is not done twice. A folder with a leftover another
// program may still be writing is asked for again kLookAgainMs later.
class CCaptureFolderRecovery {
 public:
  using Done = std::function<void(const CaptureRecovery&)>;
  explicit CCaptureFolderRecovery(Done done);
  // Never waits: a recovery still running is let go and its outcome
  // dropped. What it has not finished stays as a killed program leaves it
  // and is completed at the next start.
  ~CCaptureFolderRecovery();
  CCaptureFolderRecovery(const CCaptureFolderRecovery&) = delete;
  CCaptureFolderRecovery& operator=(const CCaptureFolderRecovery&) = delete;

  void Recover(const std::u16string& mediaFolder);
  // A folder is waiting, being recovered or to be looked at again.
  bool Busy() const;
  // A worker thread of any recovery, one let go included, still runs: the
  // program must not tear its globals down under it.
  static bool Running();

  // Tests hold a recovery back: `hook` runs on the worker with the media
  // folder before the folder is touched (null: none).
  static void SetStartHook(std::function<void(const std::u16string& mediaFolder)> hook);

 private:
  struct Shared;
  static void Ask(const std::shared_ptr<Shared>& shared, const std::u16string& mediaFolder);
  // On the main thread: the outcome to `done`, unless this was let go.
  static void Hand(const std::shared_ptr<Shared>& shared, CaptureRecovery outcome);
  static void LookAgainLater(const std::shared_ptr<Shared>& shared, const std::u16string& mediaFolder);
  std::shared_ptr<Shared> m_shared;
};

// The text that tells the user of what was recovered: `one` or `several`
// (formats with one %s, which the movies' names fill) for the movies made
// of recordings the program stopped in, `joined` for each movie whose rest
// came later and was joined to it, `namedLateOne` or `namedLateSeveral`
// for those made at Stop that take their names only now, each movie with
// damage that kept seconds of it from being read followed by `unreadOne` or
// `unread` (formats "%s" and "%d %s": the seconds, the name), each with a
// part that does not agree with the rest followed by `disagrees` and each
// with parts left out by `leftOut` (format "%s": the name), then
// `waitingOne` or `waitingSeveral` (formats with one %s, which the leftovers
// fill, each "file (movie): why." on a line of its own, `why` the cause's own
// sentence, `noRoom`, `unreadable`, `readOnly`, `folderNotWritable` or
// `waitsForName`) for those left for the next start, and
// `lastingOne` or `lastingSeveral` (the same) for those nothing can be made
// of. Empty when there is nothing to tell.
struct RecoveryTexts {
  std::u16string one, several, unreadOne, unread, waitingOne, waitingSeveral, noRoom, unreadable;
  std::u16string namedLateOne, namedLateSeveral, lastingOne, lastingSeveral, disagrees;
  // The causes' own sentences for a read-only disk, a folder the program
  // may not write and a movie that waits there for its name; and the
  // format (%s: the name) that follows a movie with parts left out.
  std::u16string readOnly, folderNotWritable, waitsForName, leftOut;
  // The format (%s: the name) that tells of a movie whose rest was joined.
  std::u16string joined;
};
std::u16string RecoveredMoviesText(const std::vector<RecoveredMovie>& movies,
                                   const std::vector<WaitingRecording>& waiting, const RecoveryTexts& texts);
