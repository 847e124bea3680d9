#pragma once
// Plays a movie or a sound file: sound through PulseAudio (or, without a
// sound server, a silent output that keeps time on the steady clock), the
// picture decoded on a worker thread and taken by the main loop when due.
// The sound is the clock when there is sound. Times are milliseconds.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "media/Frame.h"
#include "media/SoundDevice.h"

namespace media {

class Movie;

enum class PlayState : int32_t { Stopped = 0, Paused = 1, Playing = 2 };

class Player {
 public:
  Player();
  ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  // Opens a movie or sound file, stopped at its start with its first frame
  // ready. 0, or FFmpeg's negative error code when it cannot be played.
  // It may run on a thread of its own, beside a window: the player is then
  // the opener's until Open has returned.
  int Open(const std::string& path);
  // From any thread, Open running or not: the open in progress and every
  // open and read of this player after it give up at once (AVERROR_EXIT).
  // For good: a player given up is closed and not used again.
  void Interrupt();
  void Close();
  bool IsOpen() const;
  bool HasVideo() const;
  bool HasSound() const;
  // Movie's of the same name: its sound plays over no picture.
  bool PicturesUnreadable() const;
  Size NaturalSize() const;  // 0 x 0 for sound only
  int64_t DurationMs() const;

  // Plays from the position; the state is Playing as soon as this returns.
  void Play();
  void Pause();
  // Stops and goes back to the start.
  void Stop();
  // Moves to `ms` (clamped to the movie) in any state; while paused or
  // stopped the frame there becomes the one shown.
  void Seek(int64_t ms);
  // The position; the duration once the end was reached.
  int64_t PositionMs() const;
  // Stopped also when the end was reached, or the file could not be read on.
  PlayState State() const;
  // Why playing stopped before the end: 0, or Movie::ReadFailure's reason
  // (the notifier was called, and the picture reached stands).
  int ReadFailure() const;
  // 0 … 100, effective at once.
  void SetVolume(int volume);
  int Volume() const;
  // Looping: at the end the movie plays on from its start, the sound of
  // the start queued right behind the end's on the same stream, so the
  // picture goes round with no gap and the state stays Playing. Kept for
  // every file opened after; effective from the next end.
  void SetLoop(bool loop);
  bool Loop() const;
  // Only normal speed is played; false for any other.
  bool SetSpeed(double speed);

  // Main thread: the picture due now, when it changed since the last call.
  // Pictures are handed over ahead of their time by what drawing them takes
  // (see FrameDrawn); `clockUs` of a played one is when it was handed over.
  bool TakeFrame(Frame& out);
  // Main thread: the picture from TakeFrame has reached the screen. The
  // player learns from these how early to hand pictures over.
  void FrameDrawn(const Frame& frame);
  // Called on a worker thread when a new picture is due or the end came.
  void SetNotifier(std::function<void()> notify);
  // The size and pixel order pictures are made in from now on (0 x 0: the
  // natural size; A, R, G, B by default). A player that shows them makes
  // them at the size they take on screen, converted and scaled once. While
  // not playing, a change makes the still picture again (and notifies).
  void SetPictureForm(Size size, PixelOrder order);

  // Whether sound goes to a real output (false: the silent clock).
  bool SoundDeviceUsed() const;
  // Where the sound goes (null: PulseAudio or the silent clock, as the
  // environment says). The first Play with sound after Open opens the
  // device, which serves pause, seek and every later Play until Close (or
  // until it fails): a new stream would keep the picture waiting while the
  // sound server settles it.
  void UseSoundDevice(SoundDeviceOpener open);

  // The movie it plays, for a caller that shows its pictures itself: the
  // one open of the file serves both. Its pictures are the caller's while
  // the player does not play (Pause and Stop have ended its reads), and
  // the player's while it plays. Valid until Close or the next Open.
  Movie& PlayedMovie();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace media
