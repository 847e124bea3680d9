#include "MediaFolderRecovery.h"

#include <glib.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <deque>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

#include "MovieSaveTemporary.h"
#include "NamedLeftovers.h"
#include "UntoldRecoveredMovies.h"
#include "ORVTrace.h"
#include "img/ImageFile.h"
#include "media/MovieRecovery.h"
#include "qel/QelMessage.h"
#include "qel/QelWideText.h"

namespace {

std::string CaptureFolderOf(const std::u16string& mediaFolder) {
  return (std::filesystem::path(QelToUTF8(mediaFolder)) / "Capture").string();
}

std::u16string FileNameOf(const std::string& path) {
  return QelFromUTF8(std::filesystem::path(path).filename().string());
}

// The movie a leftover ".<name>.part" was to become: "<name>".
std::u16string MovieNameOf(const std::string& temporary) {
  std::string name = std::filesystem::path(temporary).filename().string();
  if (name.size() > 6 && name.front() == '.' && name.ends_with(".part")) name = name.substr(1, name.size() - 6);
  return QelFromUTF8(name);
}

// Never torn down: a recovery the quit did not wait for may still read it
// while the process ends.
std::mutex& g_hookLock = *new std::mutex;
std::function<void(const std::u16string&)>& g_startHook = *new std::function<void(const std::u16string&)>;
// Worker threads alive.
std::atomic<int> g_workers{0};

std::u16string Joined(const std::vector<std::u16string>& items, const std::u16string& between) {
  std::u16string text;
  for (const std::u16string& item : items) text += (text.empty() ? u"" : between) + item;
  return text;
}

// A whole sentence of why a leftover waits: the cause's own, or the line
// it came with, begun in capitals and ended with a full stop.
std::u16string Why(const WaitingRecording& w, const RecoveryTexts& texts) {
  if (w.cause == WaitingRecording::Cause::kNoRoom) return texts.noRoom;
  if (w.cause == WaitingRecording::Cause::kUnreadable) return texts.unreadable;
  if (w.cause == WaitingRecording::Cause::kReadOnly) return texts.readOnly;
  if (w.cause == WaitingRecording::Cause::kFolderNotWritable) return w.waitsForName ? texts.waitsForName : texts.folderNotWritable;
  std::u16string why = w.why;
  if (why.empty()) return why;
  if (why[0] >= u'a' && why[0] <= u'z') why[0] = char16_t(why[0] - u'a' + u'A');
  if (why.back() != u'.') why += u'.';
  return why;
}

}  // namespace

void SweepCaptureFolder(const std::u16string& mediaFolder) {
  if (mediaFolder.empty()) return;
  const std::string capture = CaptureFolderOf(mediaFolder);
  if (const int32_t swept = img::SweepTemporaries(capture); swept > 0) {
    OrvTrace("capture swept " + std::to_string(swept) + " unfinished photo files");
  }
  if (const int32_t swept = SweepMovieSaveTemporaries(capture); swept > 0) {
    OrvTrace("capture swept " + std::to_string(swept) + " unfinished movie saves");
  }
}

CaptureRecovery RecoverCaptureRecordings(const std::u16string& mediaFolder) {
  CaptureRecovery outcome;
  outcome.mediaFolder = mediaFolder;
  if (mediaFolder.empty()) return outcome;
  // A save holds its temporary locked until it has its name, so the sweep
  // may run beside this program's own saves.
  SweepCaptureFolder(mediaFolder);
  const std::string capture = CaptureFolderOf(mediaFolder);
  // Made by a recovery that a quit cut short, or by one no one heard of.
  for (const UntoldMovie& m : UntoldMoviesIn(capture))
    outcome.movies.push_back({FileNameOf(m.path), m.path, 0, m.namedLate});
  // Those nothing can be made of that the user was told of are not read
  // again while they stay as they were.
  std::vector<NamedLeftover> stillNamed;
  for (const media::RecoveredRecording& r :
       media::RecoverRecordings(capture, kLeftoverQuietMs, NamedLeftoversIn(capture), kLeasedQuietMs)) {
    if (r.passedOver) {
      stillNamed.push_back({r.temporary, r.identity});
      outcome.trace.push_back("capture passed over " + r.temporary + ", named before");
    } else if (r.busy) {
      outcome.busy = true;
      outcome.trace.push_back("capture left for later " + r.temporary + ": " + r.why);
    } else if (r.keptAsWritten) {
      // It played all along, under its name: only its index was missing.
      outcome.trace.push_back(r.movie.empty() ? "capture could not finish kept " + r.temporary + ": " + r.why
                                              : "capture finished kept " + r.movie + " " +
                                                    std::to_string(r.durationMs) + " ms");
    } else if (!r.movie.empty()) {
      NoteUntoldMovie(r.movie, r.namedLate);
      outcome.movies.push_back(
          {FileNameOf(r.movie), r.movie, r.unreadMs, r.namedLate, r.disagrees, r.leftOut, r.joined});
      outcome.trace.push_back(std::string(r.namedLate ? "capture named late " : r.joined ? "capture joined to " : "capture recovered ") + r.movie +
                              " " + std::to_string(r.durationMs) + " ms");
    } else if (r.removed) {
      // Nothing had been recorded, or its bytes have the movie's name.
      outcome.trace.push_back("capture removed " + r.temporary);
    } else {
      // Left as it was for the next start, or for good.
      WaitingRecording w;
      w.path = r.temporary;
      w.file = FileNameOf(r.temporary);
      w.movie = MovieNameOf(r.temporary);
      w.why = QelFromUTF8(r.why);
      if (r.errorNumber == ENOSPC || r.errorNumber == EDQUOT) w.cause = WaitingRecording::Cause::kNoRoom;
      if (r.errorNumber == EACCES || r.errorNumber == EPERM) w.cause = WaitingRecording::Cause::kUnreadable;
      if (r.errorNumber == EROFS) w.cause = WaitingRecording::Cause::kReadOnly;
      if (r.folderNotWritable) w.cause = WaitingRecording::Cause::kFolderNotWritable;
      w.waitsForName = r.waitsForName;
      w.lasting = r.lasting;
      w.identity = r.identity;
      outcome.waiting.push_back(std::move(w));
      outcome.trace.push_back("capture could not recover " + r.temporary + (r.why.empty() ? "" : ": " + r.why));
    }
  }
  KeepNamedLeftoversIn(capture, stillNamed);
  return outcome;
}

struct CCaptureFolderRecovery::Shared {
  std::mutex lock;
  std::deque<std::u16string> queue;  // folders waiting
  std::u16string current;            // the folder being recovered
  bool working = false;              // a worker thread runs
  std::atomic<bool> abandoned{false};
  // Main thread only.
  Done done;
  int unfinished = 0;  // asked for and not yet handed to `done`, or to be looked at again
  std::vector<guint> looks;  // the timers that ask for a folder again
};

CCaptureFolderRecovery::CCaptureFolderRecovery(Done done) : m_shared(std::make_shared<Shared>()) {
  m_shared->done = std::move(done);
}

CCaptureFolderRecovery::~CCaptureFolderRecovery() {
  // The worker may go on with the folder in hand; the program does not
  // wait for it, and what it finds is no one's any more.
  m_shared->abandoned = true;
  m_shared->done = nullptr;
  for (const guint source : m_shared->looks) g_source_remove(source);
  m_shared->looks.clear();
}

void CCaptureFolderRecovery::SetStartHook(std::function<void(const std::u16string&)> hook) {
  std::lock_guard<std::mutex> hold(g_hookLock);
  g_startHook = std::move(hook);
}

bool CCaptureFolderRecovery::Busy() const { return m_shared->unfinished > 0; }

bool CCaptureFolderRecovery::Running() { return g_workers.load() > 0; }

void CCaptureFolderRecovery::Recover(const std::u16string& mediaFolder) { Ask(m_shared, mediaFolder); }

void CCaptureFolderRecovery::Ask(const std::shared_ptr<Shared>& shared, const std::u16string& mediaFolder) {
  if (mediaFolder.empty()) return;
  {
    std::lock_guard<std::mutex> hold(shared->lock);
    const bool asked = (shared->working && shared->current == mediaFolder) ||
                       std::find(shared->queue.begin(), shared->queue.end(), mediaFolder) != shared->queue.end();
    if (asked) return;
    shared->queue.push_back(mediaFolder);
    ++shared->unfinished;
    if (shared->working) return;
    shared->working = true;
  }
  auto work = [shared] {
    for (;;) {
      std::u16string folder;
      {
        std::lock_guard<std::mutex> hold(shared->lock);
        if (shared->queue.empty() || shared->abandoned) {
          shared->working = false;
          shared->current.clear();
          --g_workers;
          return;
        }
        folder = std::move(shared->queue.front());
        shared->queue.pop_front();
        shared->current = folder;
      }
      std::function<void(const std::u16string&)> hook;
      {
        std::lock_guard<std::mutex> hold(g_hookLock);
        hook = g_startHook;
      }
      if (hook) hook(folder);
      CaptureRecovery outcome = RecoverCaptureRecordings(folder);
      // A program that quits meanwhile is not written to any more.
      if (shared->abandoned) continue;
      qel::RunOnMain([shared, outcome = std::move(outcome)]() mutable { Hand(shared, std::move(outcome)); });
    }
  };
  ++g_workers;
  try {
    std::thread(work).detach();
  } catch (const std::system_error&) {
    --g_workers;
    // No thread to be had: the recovery runs here, as it would beside.
    OrvTrace("capture recovery runs on the main thread: no thread could be started");
    std::u16string folder;
    {
      std::lock_guard<std::mutex> hold(shared->lock);
      shared->working = false;
      folder = std::move(shared->queue.front());
      shared->queue.pop_front();
    }
    Hand(shared, RecoverCaptureRecordings(folder));
  }
}

void CCaptureFolderRecovery::Hand(const std::shared_ptr<Shared>& shared, CaptureRecovery outcome) {
  if (shared->abandoned) return;
  --shared->unfinished;
  for (const std::string& line : outcome.trace) OrvTrace(line);
  if (outcome.busy) LookAgainLater(shared, outcome.mediaFolder);
  if (shared->done) shared->done(outcome);
}

void CCaptureFolderRecovery::LookAgainLater(const std::shared_ptr<Shared>& shared, const std::u16string& mediaFolder) {
  struct Look {
    std::shared_ptr<Shared> shared;
    std::u16string folder;
    guint source = 0;
  };
  auto* look = new Look{shared, mediaFolder};
  ++shared->unfinished;
  look->source = g_timeout_add_full(
      G_PRIORITY_DEFAULT, kLookAgainMs,
      [](gpointer data) -> gboolean {
        auto* look = static_cast<Look*>(data);
        std::erase(look->shared->looks, look->source);
        --look->shared->unfinished;
        Ask(look->shared, look->folder);
        return G_SOURCE_REMOVE;
      },
      look, [](gpointer data) { delete static_cast<Look*>(data); });
  shared->looks.push_back(look->source);
}

std::u16string RecoveredMoviesText(const std::vector<RecoveredMovie>& movies,
                                   const std::vector<WaitingRecording>& waiting, const RecoveryTexts& texts) {
  std::u16string text;
  auto add = [&text](const std::u16string& part, const char16_t* between) {
    if (!part.empty()) text += (text.empty() ? u"" : between) + part;
  };
  // Those the program stopped in, then those that take their names late.
  for (const bool late : {false, true}) {
    std::vector<std::u16string> names;
    for (const RecoveredMovie& m : movies)
      if (m.namedLate == late && !m.joined) names.push_back(QelIsolatedName(m.name));
    if (names.empty()) continue;
    const std::u16string& format =
        late ? (names.size() == 1 ? texts.namedLateOne : texts.namedLateSeveral) : (names.size() == 1 ? texts.one : texts.several);
    add(qel_format(format.c_str(), Joined(names, u", ").c_str()), u" ");
  }
  for (const RecoveredMovie& m : movies)
    if (m.joined) add(qel_format(texts.joined.c_str(), QelIsolatedName(m.name).c_str()), u" ");
  for (const RecoveredMovie& m : movies) {
    if (m.unreadMs <= 0) continue;
    // Whole seconds, a part of one counted as one.
    const int64_t seconds = (m.unreadMs + 999) / 1000;
    const std::u16string name = QelIsolatedName(m.name);
    add(seconds == 1 ? qel_format(texts.unreadOne.c_str(), name.c_str())
                     : qel_format(texts.unread.c_str(), int(seconds), name.c_str()),
        u" ");
  }
  for (const RecoveredMovie& m : movies)
    if (m.disagrees) add(qel_format(texts.disagrees.c_str(), QelIsolatedName(m.name).c_str()), u" ");
  for (const RecoveredMovie& m : movies)
    if (m.leftOut) add(qel_format(texts.leftOut.c_str(), QelIsolatedName(m.name).c_str()), u" ");
  // Those tried again at the next start, then those nothing can be made of.
  for (const bool lasting : {false, true}) {
    std::vector<std::u16string> lines;
    for (const WaitingRecording& w : waiting)
      if (w.lasting == lasting)
        lines.push_back(QelIsolatedName(w.file) + u" (" + QelIsolatedName(w.movie) + u"): " + Why(w, texts));
    if (lines.empty()) continue;
    const std::u16string& format = lasting ? (lines.size() == 1 ? texts.lastingOne : texts.lastingSeveral)
                                           : (lines.size() == 1 ? texts.waitingOne : texts.waitingSeveral);
    add(qel_format(format.c_str(), Joined(lines, u"\n").c_str()), u"\n\n");
  }
  return text;
}
