#pragma once
// What a program that died left in the media folder's "Capture" folder is
// seen to when the program starts, whichever page it starts on, and when
// another media folder is chosen, beside the window on a thread of its own
// (a folder scan and the recordings grow with the user's data, and the
// window must come up and answer meanwhile): the hidden files of saves it
// did not finish go, and the recordings it did not finish become movies.
// Only files of the forms our writers make are touched; a recording still
// being written is left to its writer.
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Removes from `mediaFolder`/Capture what killed photo and movie saves left.
void SweepCaptureFolder(const std::u16string& mediaFolder);

// A leftover recording that could not become a movie now: it stays as it
// is and is tried again at the next start.
struct WaitingRecording {
  std::u16string movie;  // the name its movie will have
  std::u16string why;    // a line for the user; may be empty
};

struct CaptureRecovery {
  std::u16string mediaFolder;
  std::vector<std::u16string> movies;  // the names of the movies made
  std::vector<WaitingRecording> waiting;
  std::vector<std::string> trace;  // a line for the trace per leftover
};

// Sweeps `mediaFolder`/Capture (SweepCaptureFolder) and makes movies of its
// unfinished recordings, here and now (any thread).
CaptureRecovery RecoverCaptureRecordings(const std::u16string& mediaFolder);

// Recovers folders one after another on a worker thread and hands each
// outcome to `done` on the main thread. A folder asked for again while it
// waits or is recovered is not done twice.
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
  // A folder is waiting or being recovered.
  bool Busy() const;
  // A worker thread of any recovery, one let go included, still runs: the
  // program must not tear its globals down under it.
  static bool Running();

  // Tests hold a recovery back: `hook` runs on the worker with the media
  // folder before the folder is touched (null: none).
  static void SetStartHook(std::function<void(const std::u16string& mediaFolder)> hook);

 private:
  struct Shared;
  // On the main thread: the outcome to `done`, unless this was let go.
  static void Hand(const std::shared_ptr<Shared>& shared, CaptureRecovery outcome);
  std::shared_ptr<Shared> m_shared;
};

// The text that tells the user of what was recovered: `one` or `several`
// (formats with one %s, which the movies' names fill) for the movies made,
// then `waitingOne` or `waitingSeveral` (formats with one %s, which the
// leftovers fill, each "name: why" on a line of its own) for those left for
// the next start. Empty when there is nothing to tell.
struct RecoveryTexts {
  std::u16string one, several, waitingOne, waitingSeveral;
};
std::u16string RecoveredMoviesText(const std::vector<std::u16string>& movies,
                                   const std::vector<WaitingRecording>& waiting, const RecoveryTexts& texts);
