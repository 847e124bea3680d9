#include "media/Player.h"

#include <algorithm>
#include <cstring>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/error.h>
}

#include "playback/SoundOutput.h"
#include "media/Movie.h"

namespace media {
namespace {
using Clock = std::chrono::steady_clock;
int64_t To600(int64_t ms) { return ms * kMovieTimeScale / 1000; }
int64_t UsTo600(int64_t us) { return us * kMovieTimeScale / 1000000; }
int64_t UsOf600(int64_t t) { return t * 1000000 / kMovieTimeScale; }
int64_t ElapsedUs(Clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - since).count();
}
// Drawing times kept to judge the next ones by.
constexpr size_t kDrawSamples = 15;
constexpr int64_t kMaxDrawUs = 100000;
}  // namespace

struct Player::Impl {
  std::atomic<bool> interrupted{false};  // outlives the movie's reads
  // Set while the workers are stopped: a read in progress gives up.
  std::atomic<bool> halting{false};
  // Why the file could not be read on (Movie::ReadFailure), once it stopped.
  std::atomic<int> failure{0};
  Movie movie;
  bool open = false;
  int64_t durationMs = 0;
  int64_t durationUs = 0;         // one lap of the timeline
  std::atomic<bool> loop{false};
  std::atomic<int> volume{100};
  std::atomic<PlayState> state{PlayState::Stopped};
  std::atomic<bool> soundDeviceUsed{false};
  SoundDeviceOpener openDevice;
  // From the first Play with sound to Close; flushed between runs.
  std::unique_ptr<SoundDevice> device;
  bool deviceFailed = false;      // it failed in the last run: opened anew

  // Between Play and the next stop of the workers.
  std::mutex mutex;  // clock, mailbox, stop flag, notifier, drawing times
  std::condition_variable wake;
  bool stop = false;
  int64_t baseMs = 0;             // position when the workers started
  Clock::time_point baseTime;     // when they started
  // A loop goes round on one timeline: lap n runs from n times the
  // duration (the first from baseMs). The last lap begun, by the sound
  // when there is sound, else by the pictures.
  int lastLap = 0;
  std::unique_ptr<SoundOutput> output;
  bool soundRunning = false;      // the output is the clock
  bool soundWritten = false;      // all of the sound went to the output
  int64_t soundEndUs = -1;        // position where the sound ended, -1 while it runs
  Clock::time_point soundEndTime;
  int64_t pausedMs = 0;           // position while not playing
  Frame mailbox;
  bool fresh = false;
  bool stillDirty = true;         // the still frame must be drawn at pausedMs
  std::function<void()> notify;
  std::thread soundThread, videoThread;
  Size pictureSize;               // what pictures are made at (0 x 0: natural)
  PixelOrder pictureOrder = PixelOrder::kArgb;
  std::vector<int64_t> drawUs;    // the last drawing times, oldest first
  int64_t drawEstimateUs = 0;     // their median

  // The timeline in microseconds: the sound heard so far while it plays,
  // then the steady clock from where it ended; never past the end of the
  // last lap. Before the first sound is heard it lies as far before the
  // start as the sound still has to go.
  int64_t TimelineUsLocked() {
    int64_t us;
    if (soundRunning && output) {
      const int64_t heard = output->PlayedFrames();
      us = baseMs * 1000 + heard * 1000000 / std::max<uint32_t>(movie.SoundRate(), 1);
      // The last sound heard, by the device's own account, is the end of
      // the sound: the device's word that it has drained may come later (a
      // busy sound server), and the last picture would stand until then.
      if (soundWritten && heard >= output->TakenFrames()) SoundEndedLocked(us);
    } else if (soundEndUs >= 0) {
      us = soundEndUs + ElapsedUs(soundEndTime);
    } else {
      us = baseMs * 1000 + ElapsedUs(baseTime);
    }
    return std::min(us, durationUs * (lastLap + 1));
  }
  // From `us` on the steady clock carries on where the sound ended.
  void SoundEndedLocked(int64_t us) {
    if (!soundRunning) return;
    soundEndUs = us;
    soundEndTime = Clock::now();
    soundRunning = false;
    wake.notify_all();
  }
  // The position in the movie: not before the start; on a later lap from
  // the start again, the end of a lap read as the end.
  int64_t PositionUsLocked() {
    const int64_t us = std::max(TimelineUsLocked(), baseMs * 1000);
    return us > durationUs && durationUs > 0 ? (us - 1) % durationUs + 1 : us;
  }
  int64_t ClockLocked() { return PositionUsLocked() / 1000; }
  // The picture at t (600ths) in the form asked for.
  bool FrameAt(int64_t t, Frame& out) {
    Size size;
    PixelOrder order;
    {
      std::lock_guard lock(mutex);
      size = pictureSize;
      order = pictureOrder;
    }
    return movie.FrameAt(t, out, size, order) == 0;
  }
  void Tell() {
    std::function<void()> n;
    {
      std::lock_guard lock(mutex);
      n = notify;
    }
    if (n) n();
  }
  void Start();
  void Halt();  // stops the workers; keeps the position
  // The file cannot be read on: playing stops where it is, said by the
  // notifier (a still picture never stands while the clock runs on).
  void Fail();
  void PlaySound();
  // Hands `frames` sample frames to the output at the volume; false when
  // the device failed or the workers stop.
  bool WriteSound(std::vector<int16_t>& samples, size_t frames);
  void PlayVideo();
  // Waits until the timeline reaches `us` less the drawing time; false on stop.
  bool WaitUntilDue(int64_t us, int64_t pictureUs);
  // A picture goes ahead by its drawing time, so that it is on screen when
  // due, but by less than half its own time: where drawing takes longer
  // than a picture lasts, going ahead by it would show one before its time.
  int64_t LeadLocked(int64_t pictureUs) const {
    return std::min(drawEstimateUs, std::max<int64_t>(pictureUs, 0) / 2);
  }
  // At the end of lap `lap` of the pictures: true to go round (the sound
  // went round, or a loop without sound); false at the end of the movie,
  // which it tells, or on stop.
  bool EndOfLap(int lap);
};

bool Player::Impl::WriteSound(std::vector<int16_t>& samples, size_t frames) {
  const int v = volume;
  if (v < 100)
    for (int16_t& s : samples) s = int16_t(int32_t(s) * v / 100);
  if (output->Write(samples.data(), frames)) return true;
  std::lock_guard lock(mutex);
  deviceFailed = !stop;
  return false;
}

void Player::Impl::PlaySound() {
  const uint32_t rate = std::max<uint32_t>(movie.SoundRate(), 1);
  const size_t channels = std::max<size_t>(movie.SoundChannels(), 1);
  // A lap of sound is as long as the movie: a loop goes round on time even
  // where the sound is shorter or a few samples longer than the pictures.
  const int64_t lapFrames = durationUs * rate / 1000000;
  // 50 ms at a time, and at least a frame at a rate of a few a second.
  const int64_t step = std::max<int64_t>(rate / 20, 1);
  int64_t inLap = baseMs * rate / 1000;
  std::vector<uint8_t> bytes;
  std::vector<int16_t> samples;
  bool ok = movie.SeekSound(To600(baseMs)) == 0;
  while (ok) {
    {
      std::lock_guard lock(mutex);
      if (stop) return;
    }
    bytes.clear();
    int64_t got = movie.ReadSound(size_t(step), bytes);
    if (got < 0 && movie.ReadFailure() != 0) {
      Fail();
      return;
    }
    const bool looping = loop;
    bool end = got <= 0;
    if (looping && got > 0 && inLap + got >= lapFrames) {
      got = std::max<int64_t>(lapFrames - inLap, 0);
      end = true;
    }
    if (got > 0) {
      samples.resize(size_t(got) * channels);
      std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
      if (!WriteSound(samples, size_t(got))) break;
      inLap += got;
    }
    if (!end) continue;
    if (!looping || got < 0) break;
    // Round again with no gap: the rest of the lap in silence, then the
    // start queued right behind the end, on the same stream.
    // Each write of it waits for room as the device plays, and heeds Stop.
    while (ok && inLap < lapFrames) {
      const int64_t gap = std::min<int64_t>(lapFrames - inLap, step);
      samples.assign(size_t(gap) * channels, 0);
      ok = WriteSound(samples, size_t(gap));
      inLap += gap;
    }
    if (!ok || movie.SeekSound(0) != 0) break;
    inLap = 0;
    std::lock_guard lock(mutex);
    ++lastLap;
    wake.notify_all();
  }
  {
    std::lock_guard lock(mutex);
    soundWritten = true;
  }
  // A device that never tells what it has played (or a failed one) ends
  // the sound when it is drained.
  output->Drain();
  std::lock_guard lock(mutex);
  if (stop) return;
  SoundEndedLocked(std::max(TimelineUsLocked(), baseMs * 1000));
}

bool Player::Impl::WaitUntilDue(int64_t us, int64_t pictureUs) {
  std::unique_lock lock(mutex);
  for (;;) {
    if (stop) return false;
    const int64_t clock = TimelineUsLocked();
    const int64_t left = us - LeadLocked(pictureUs) - clock;
    if (left <= 0) return true;
    // The sound clock and the steady one may drift apart: look again at the
    // due time, and at least every 50 ms; every 5 ms until the sound is
    // heard, whose start the device may tell only as it comes.
    const int64_t most = clock < baseMs * 1000 ? 5000 : 50000;
    wake.wait_for(lock, std::chrono::microseconds(std::min<int64_t>(left, most)), [&] { return stop; });
  }
}

void Player::Impl::PlayVideo() {
  Frame frame;
  int64_t shown = -1;
  int64_t pictureUs = 0;  // how long the last picture lasts
  int64_t at;  // the time of the picture to show next, 600ths
  {
    std::lock_guard lock(mutex);
    if (stop) return;
    at = UsTo600(PositionUsLocked());
  }
  for (int lap = 0;; ++lap) {
    const int64_t lapUs = durationUs * lap;  // where this lap starts on the timeline
    while (movie.HasVideo() && at >= 0) {
      bool got = FrameAt(at, frame);
      int64_t next = got ? movie.NextFrameTime() : -1;
      // A slow decode (a loaded machine) leaves the clock past this picture's
      // time on screen: take the one due by then rather than a stale one.
      for (int tries = 0; got && next >= 0 && tries < 4; ++tries) {
        pictureUs = UsOf600(next) - frame.timeUs;
        int64_t now;
        {
          std::lock_guard lock(mutex);
          if (stop) return;
          now = TimelineUsLocked() + LeadLocked(pictureUs) - lapUs;
        }
        if (now < UsOf600(next)) break;
        got = FrameAt(UsTo600(now), frame);
        next = got ? movie.NextFrameTime() : -1;
      }
      if (!got) {
        if (movie.ReadFailure() != 0) {
          Fail();
          return;
        }
        break;
      }
      if (next >= 0) pictureUs = UsOf600(next) - frame.timeUs;
      if (!WaitUntilDue(lapUs + frame.timeUs, pictureUs)) return;
      if (frame.index != shown) {
        shown = frame.index;
        frame.clockUs = ClockUs();
        {
          std::lock_guard lock(mutex);
          std::swap(mailbox, frame);
          fresh = true;
        }
        Tell();
      }
      at = next;
    }
    // The file could be read no further: the picture reached stands, and
    // playing stops there.
    if (movie.ReadFailure() != 0) {
      Fail();
      return;
    }
    if (!EndOfLap(lap)) return;
    at = 0;
  }
}

bool Player::Impl::EndOfLap(int lap) {
  {
    std::unique_lock lock(mutex);
    const int64_t lapEnd = durationUs * (lap + 1);
    for (;;) {
      if (stop) return false;
      // The start of the next lap is decoded and waits for its time.
      if (lastLap > lap) return true;
      if (!movie.HasSound() && loop) {
        ++lastLap;
        return true;
      }
      const int64_t left = lapEnd - TimelineUsLocked();
      if (left <= 0 && !soundRunning) break;
      // The sound thread wakes us when it goes round or is over.
      wake.wait_for(lock, std::chrono::microseconds(std::clamp<int64_t>(left, 1000, 50000)));
    }
    pausedMs = durationMs;
    stillDirty = false;
  }
  state = PlayState::Stopped;  // the end of the file
  Tell();
  return false;
}

void Player::Impl::Fail() {
  {
    std::lock_guard lock(mutex);
    if (stop) return;
    pausedMs = ClockLocked();
    stop = true;
    stillDirty = false;  // the picture reached stands
    if (output) output->Interrupt();
  }
  wake.notify_all();
  failure = movie.ReadFailure();
  state = PlayState::Stopped;
  Tell();
}

void Player::Impl::Start() {
  std::lock_guard lock(mutex);
  stop = false;
  baseMs = pausedMs >= durationMs ? 0 : pausedMs;
  baseTime = Clock::now();
  soundEndUs = -1;
  lastLap = 0;
  soundRunning = movie.HasSound();
  soundWritten = false;
  if (soundRunning) {
    if (deviceFailed) device.reset();
    deviceFailed = false;
    if (!device && openDevice) device = openDevice(movie.SoundRate(), movie.SoundChannels());
    if (!device) device = OpenSoundDevice(movie.SoundRate(), movie.SoundChannels());
    output = std::make_unique<SoundOutput>(*device, movie.SoundChannels());
    soundDeviceUsed = output->Real();
    soundThread = std::thread([this] { PlaySound(); });
  }
  videoThread = std::thread([this] { PlayVideo(); });
}

void Player::Impl::Halt() {
  {
    std::lock_guard lock(mutex);
    if (!videoThread.joinable()) return;
    if (!stop) pausedMs = ClockLocked();  // where a failure left it, else
    stop = true;
    if (output) output->Interrupt();
  }
  wake.notify_all();
  // A read in progress (a picture that takes long) gives up now.
  halting = true;
  if (soundThread.joinable()) soundThread.join();
  videoThread.join();
  halting = false;
  // Silent at once, and ready for the next run without a new stream.
  if (device) device->Flush();
  std::lock_guard lock(mutex);
  output.reset();
  soundRunning = false;
  // A picture the workers left is not the one at the position now, and
  // its buffer is not needed until they run again.
  fresh = false;
  mailbox = Frame();
  stillDirty = true;
}

Player::Player() : impl_(std::make_unique<Impl>()) {}

Player::~Player() { Close(); }

int Player::Open(const std::string& path) {
  Close();
  Impl& d = *impl_;
  if (d.movie.Open(path, Movie::Pace::kPlaying, &d.interrupted) != 0)
    return d.movie.OpenError() < 0 ? d.movie.OpenError() : -1;
  d.movie.SetReadCancel(&d.halting);
  d.failure = 0;
  d.open = true;
  d.durationMs = d.movie.Duration() * 1000 / kMovieTimeScale;
  d.durationUs = UsOf600(d.movie.Duration());
  d.pausedMs = 0;
  d.state = PlayState::Stopped;
  // The first picture is decoded here, where the file is opened, not where
  // it is shown, which then only converts it: a movie whose pictures cannot
  // be decoded is read through once, beside the window, and not again.
  Frame still;
  const bool made = d.movie.HasVideo() && d.FrameAt(0, still);
  if (d.interrupted) {
    Close();
    return AVERROR_EXIT;
  }
  // Its first picture is refused (larger than the stream said), or the
  // reading process ended at its budget: nothing of it can be played.
  if (const int failed = d.movie.ReadFailure()) {
    Close();
    return failed;
  }
  std::lock_guard lock(d.mutex);
  d.stillDirty = made;
  return 0;
}

void Player::Interrupt() { impl_->interrupted = true; }

void Player::Close() {
  Impl& d = *impl_;
  d.Halt();
  d.device.reset();
  d.movie.Close();
  d.open = false;
  d.durationMs = 0;
  d.durationUs = 0;
  d.pausedMs = 0;
  d.state = PlayState::Stopped;
  d.failure = 0;
  std::lock_guard lock(d.mutex);
  d.fresh = false;
}

bool Player::IsOpen() const { return impl_->open; }
bool Player::HasVideo() const { return impl_->movie.HasVideo(); }
bool Player::HasSound() const { return impl_->movie.HasSound(); }
bool Player::PicturesUnreadable() const { return impl_->movie.PicturesUnreadable(); }
Size Player::NaturalSize() const { return impl_->movie.NaturalSize(); }
int64_t Player::DurationMs() const { return impl_->durationMs; }

void Player::Play() {
  Impl& d = *impl_;
  if (!d.open || d.state == PlayState::Playing) return;
  d.Halt();  // a worker that reached the end, or one that could read no further
  d.failure = 0;
  d.state = PlayState::Playing;
  d.Start();
}

void Player::Pause() {
  Impl& d = *impl_;
  if (d.state != PlayState::Playing) return;
  d.Halt();
  d.state = PlayState::Paused;
}

void Player::Stop() {
  Impl& d = *impl_;
  d.Halt();
  std::lock_guard lock(d.mutex);
  d.pausedMs = 0;
  d.stillDirty = true;
  d.state = PlayState::Stopped;
}

void Player::Seek(int64_t ms) {
  Impl& d = *impl_;
  if (!d.open) return;
  bool playing = d.state == PlayState::Playing;
  d.Halt();
  {
    std::lock_guard lock(d.mutex);
    d.pausedMs = std::clamp<int64_t>(ms, 0, d.durationMs);
    d.stillDirty = true;
  }
  if (playing) d.Start();
}

int64_t Player::PositionMs() const {
  Impl& d = *impl_;
  std::lock_guard lock(d.mutex);
  if (d.state == PlayState::Playing && d.videoThread.joinable() && !d.stop) return d.ClockLocked();
  return d.pausedMs;
}

PlayState Player::State() const { return impl_->state; }
int Player::ReadFailure() const { return impl_->failure; }

void Player::SetVolume(int volume) { impl_->volume = std::clamp(volume, 0, 100); }
int Player::Volume() const { return impl_->volume; }
void Player::SetLoop(bool loop) {
  impl_->loop = loop;
  impl_->wake.notify_all();
}
bool Player::Loop() const { return impl_->loop; }
bool Player::SetSpeed(double speed) { return speed == 1.0; }

bool Player::TakeFrame(Frame& out) {
  Impl& d = *impl_;
  if (!d.open || !d.movie.HasVideo()) return false;
  std::unique_lock lock(d.mutex);
  if (d.fresh) {
    std::swap(d.mailbox, out);
    d.fresh = false;
    return true;
  }
  // Not playing: the workers are gone and the movie is ours to draw the still.
  if (d.videoThread.joinable() || !d.stillDirty) return false;
  d.stillDirty = false;
  int64_t at = d.pausedMs;
  lock.unlock();
  out.clockUs = 0;  // not handed over for a time: drawing it tells nothing
  return d.FrameAt(To600(at), out);
}

void Player::SetPictureForm(Size size, PixelOrder order) {
  Impl& d = *impl_;
  bool remake = false;
  {
    std::lock_guard lock(d.mutex);
    if (d.pictureSize == size && d.pictureOrder == order) return;
    d.pictureSize = size;
    d.pictureOrder = order;
    // The still is made again at the new size; a playing one is replaced soon.
    remake = d.open && !d.videoThread.joinable();
    if (remake) d.stillDirty = true;
  }
  if (remake) d.Tell();
}

void Player::SetNotifier(std::function<void()> notify) {
  std::lock_guard lock(impl_->mutex);
  impl_->notify = std::move(notify);
}

bool Player::SoundDeviceUsed() const { return impl_->soundDeviceUsed; }

void Player::UseSoundDevice(SoundDeviceOpener open) { impl_->openDevice = std::move(open); }

Movie& Player::PlayedMovie() { return impl_->movie; }

void Player::FrameDrawn(const Frame& frame) {
  Impl& d = *impl_;
  if (frame.clockUs <= 0) return;
  const int64_t took = std::clamp<int64_t>(ClockUs() - frame.clockUs, 0, kMaxDrawUs);
  std::lock_guard lock(d.mutex);
  if (d.drawUs.size() == kDrawSamples) d.drawUs.erase(d.drawUs.begin());
  d.drawUs.push_back(took);
  // The median: one slow turn of the main loop does not move it.
  std::vector<int64_t> sorted = d.drawUs;
  std::nth_element(sorted.begin(), sorted.begin() + ptrdiff_t(sorted.size() / 2), sorted.end());
  d.drawEstimateUs = sorted[sorted.size() / 2];
}

}  // namespace media
