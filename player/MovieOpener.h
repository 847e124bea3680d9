#pragma once
// A file opened for the playback view beside the window: the open runs on
// a thread of its own into a player of its own, which the view takes once
// it is done. Giving it up stops its reads at once; its thread then ends by
// itself, and the one who holds the opener waits for that only when it lets
// it go (a moment, since nothing is read any more).
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "media/Player.h"

class CMovieOpener {
 public:
  // Opens `path` into `player`; `ended` is called on the opener's thread
  // when the open is over (done or given up).
  CMovieOpener(std::unique_ptr<media::Player> player, std::string path, std::function<void()> ended);
  // Gives the open up and waits for its thread.
  ~CMovieOpener();
  CMovieOpener(const CMovieOpener&) = delete;
  CMovieOpener& operator=(const CMovieOpener&) = delete;

  // The open gives up at once (nothing once its player was taken).
  void GiveUp();
  bool GivenUp() const { return m_bGivenUp; }
  // The open is over.
  bool Ended() const { return m_bEnded; }
  // Once ended, once: the player (open when `result` is 0) and the open's
  // result, 0 or the media layer's error code.
  std::unique_ptr<media::Player> Take(int* result);

 private:
  std::unique_ptr<media::Player> m_pPlayer;
  std::atomic<bool> m_bGivenUp{false};
  std::atomic<bool> m_bEnded{false};
  int m_nResult = 0;
  std::thread m_thread;
};
