#include "MediaFolderRecovery.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

#include "MovieSaveTemporary.h"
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

std::mutex g_hookLock;
std::function<void(const std::u16string&)> g_startHook;
// Worker threads alive.
std::atomic<int> g_workers{0};

std::u16string Joined(const std::vector<std::u16string>& items, const std::u16string& between) {
  std::u16string text;
  for (const std::u16string& item : items) text += (text.empty() ? u"" : between) + item;
  return text;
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
  for (const media::RecoveredRecording& r : media::RecoverRecordings(CaptureFolderOf(mediaFolder))) {
    if (!r.movie.empty()) {
      outcome.movies.push_back(FileNameOf(r.movie));
      outcome.trace.push_back("capture recovered " + r.movie + " " + std::to_string(r.durationMs) + " ms");
    } else if (r.removed) {
      // Not even one whole fragment: nothing had been recorded.
      outcome.trace.push_back("capture removed empty " + r.temporary);
    } else {
      // Left as it was for the next start.
      outcome.waiting.push_back(WaitingRecording{MovieNameOf(r.temporary), QelFromUTF8(r.why)});
      outcome.trace.push_back("capture could not recover " + r.temporary + (r.why.empty() ? "" : ": " + r.why));
    }
  }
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
  int unfinished = 0;  // asked for and not yet handed to `done`
};

CCaptureFolderRecovery::CCaptureFolderRecovery(Done done) : m_shared(std::make_shared<Shared>()) {
  m_shared->done = std::move(done);
}

CCaptureFolderRecovery::~CCaptureFolderRecovery() {
  // The worker may go on with the folder in hand; the program does not
  // wait for it, and what it finds is no one's any more.
  m_shared->abandoned = true;
  m_shared->done = nullptr;
}

void CCaptureFolderRecovery::SetStartHook(std::function<void(const std::u16string&)> hook) {
  std::lock_guard<std::mutex> hold(g_hookLock);
  g_startHook = std::move(hook);
}

bool CCaptureFolderRecovery::Busy() const { return m_shared->unfinished > 0; }

bool CCaptureFolderRecovery::Running() { return g_workers.load() > 0; }

void CCaptureFolderRecovery::Recover(const std::u16string& mediaFolder) {
  if (mediaFolder.empty()) return;
  std::shared_ptr<Shared> shared = m_shared;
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
  if (shared->done) shared->done(outcome);
}

std::u16string RecoveredMoviesText(const std::vector<std::u16string>& movies,
                                   const std::vector<WaitingRecording>& waiting, const RecoveryTexts& texts) {
  std::u16string text;
  if (!movies.empty()) {
    std::vector<std::u16string> names;
    for (const std::u16string& m : movies) names.push_back(QelIsolatedName(m));
    text = qel_format((movies.size() == 1 ? texts.one : texts.several).c_str(), Joined(names, u", ").c_str());
  }
  if (!waiting.empty()) {
    std::vector<std::u16string> lines;
    for (const WaitingRecording& w : waiting) {
      const std::u16string name = QelIsolatedName(w.movie);
      lines.push_back(w.why.empty() ? name : name + u": " + w.why);
    }
    const std::u16string& format = waiting.size() == 1 ? texts.waitingOne : texts.waitingSeveral;
    const std::u16string part = qel_format(format.c_str(), Joined(lines, u"\n").c_str());
    text += (text.empty() ? u"" : u"\n\n") + part;
  }
  return text;
}
