#pragma once
// A file opened for the playback view beside the window: the open runs on
// a thread of its own into a player of its own, which the view takes once
// it is done. A file still being written is opened again once it has not
// changed for a moment. Giving it up stops its reads at once and ends the
// reading process that costs it (media/Reading.h); its thread then ends by
// itself. An opener let go before its open ended is not waited for: its
// thread ends on its own, and a program that ends meanwhile does not wait
// for it either (Running).
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "media/Player.h"

class CMovieOpener {
 public:
  // Opens `path` into `player`; `ended` is called on the opener's thread
  // when the open is over (done or given up), `waiting` (when given) each
  // time it finds the file still being written and waits for it.
  CMovieOpener(std::unique_ptr<media::Player> player, std::string path, std::function<void()> ended,
               std::function<void()> waiting = {});
  // Gives the open up; its thread is waited for only when it has ended.
  ~CMovieOpener();
  CMovieOpener(const CMovieOpener&) = delete;
  CMovieOpener& operator=(const CMovieOpener&) = delete;

  // The open gives up at once (nothing once its player was taken).
  void GiveUp();
  bool GivenUp() const { return m_pState->givenUp; }
  // The open is over.
  bool Ended() const { return m_pState->ended; }
  // Once ended, once: the player (open when `result` is 0) and the open's
  // result, 0 or the media layer's error code.
  std::unique_ptr<media::Player> Take(int* result);

  // Opens let go of whose threads still run: a program ending now leaves
  // them to the end of the process instead of tearing down what they use.
  static int Running();

 private:
  // What the thread uses, kept by it as long as it runs.
  struct State {
    std::unique_ptr<media::Player> player;
    std::atomic<bool> givenUp{false};
    std::atomic<bool> ended{false};
    int result = 0;
  };
  std::shared_ptr<State> m_pState;
  std::thread m_thread;
};
