#pragma once
// The movie editor's open of a movie beside the window: a thread of its own
// opens the movie in the player that plays it and makes its first picture
// through that open, into a source that nobody else sees until the open is
// over. Giving it up stops every read at once; its thread then ends by
// itself, and is waited for only when the opener goes (a moment, since
// nothing is read any more).
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace media {
class Player;
}
class CSource;

class CPreviewOpener {
 public:
  // Opens `path`; `ended` is called on the opener's thread when the open is
  // over (done or given up).
  CPreviewOpener(const std::u16string& path, std::function<void()> ended);
  // Gives the open up (unless its source was taken) and waits for its thread.
  ~CPreviewOpener();
  CPreviewOpener(const CPreviewOpener&) = delete;
  CPreviewOpener& operator=(const CPreviewOpener&) = delete;

  // The open gives up at once (the owner's thread, as Take).
  void GiveUp();
  bool GivenUp() const { return m_bStop.load(); }
  bool Ended() const { return m_bEnded.load(); }
  const std::u16string& Path() const { return m_path; }
  // Once ended, once: the source with its movie and player open (a
  // reference the caller now owns), or null when the movie cannot be
  // opened or the open was given up.
  CSource* Take();

 private:
  std::u16string m_path;
  CSource* m_pSource = nullptr;
  std::unique_ptr<media::Player> m_pPlayer;
  std::atomic<bool> m_bStop{false};
  std::atomic<bool> m_bEnded{false};
  int32_t m_nOpened = 0;
  std::thread m_thread;
};
