// A playback stream on the PulseAudio server (PipeWire's too), run on
// libpulse's own thread. The server's timing reports say how much of what
// was written is still to be heard: what the server has read of the stream
// less what its sink still holds, carried on by the steady clock from the
// moment of the report while the stream plays. libpulse's own interpolated
// time is not used: while a sink takes its time to start (a null sink ends
// a long block first) it runs ahead of the sound and then holds still.
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>

#include "playback/SoundOutput.h"

namespace media {
namespace {

class PulseDevice : public SoundDevice {
 public:
  PulseDevice(uint32_t rate, uint16_t channels) : spec_{PA_SAMPLE_S16LE, rate, uint8_t(channels)} {}
  ~PulseDevice() override { Close(); }

  bool Open() {
    loop_ = pa_threaded_mainloop_new();
    if (!loop_) return false;
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Dunsellow");
    if (!context_) return false;
    pa_context_set_state_callback(context_, &PulseDevice::Signal, this);
    // No server started on our behalf: without one the silent clock plays.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return false;
    Lock lock(loop_);
    if (pa_threaded_mainloop_start(loop_) < 0) return false;
    started_ = true;
    for (;;) {
      pa_context_state_t s = pa_context_get_state(context_);
      if (s == PA_CONTEXT_READY) break;
      if (!PA_CONTEXT_IS_GOOD(s)) return false;
      pa_threaded_mainloop_wait(loop_);
    }
    stream_ = pa_stream_new(context_, "Movie sound", &spec_, nullptr);
    if (!stream_) return false;
    pa_stream_set_state_callback(stream_, &PulseDevice::Signal, this);
    pa_stream_set_write_callback(stream_, &PulseDevice::Writable, this);
    pa_stream_set_latency_update_callback(stream_, &PulseDevice::TimingCame, this);
    // A short queue, so that pause and seek are heard at once; the timing
    // kept up to date is the clock.
    pa_buffer_attr attr;
    attr.maxlength = uint32_t(-1);
    attr.tlength = uint32_t(pa_usec_to_bytes(100000, &spec_));
    attr.prebuf = uint32_t(-1);
    attr.minreq = uint32_t(pa_usec_to_bytes(10000, &spec_));
    attr.fragsize = uint32_t(-1);
    const auto flags = pa_stream_flags_t(PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_ADJUST_LATENCY);
    if (pa_stream_connect_playback(stream_, nullptr, &attr, flags, nullptr, nullptr) < 0) return false;
    for (;;) {
      pa_stream_state_t s = pa_stream_get_state(stream_);
      if (s == PA_STREAM_READY) break;
      if (!PA_STREAM_IS_GOOD(s)) return false;
      pa_threaded_mainloop_wait(loop_);
    }
    return true;
  }

  int64_t Take(const int16_t* samples, size_t frames) override {
    Lock lock(loop_);
    if (!Good()) return -1;
    if (corked_) {
      // Ahead of the samples on the same connection: the server plays them
      // as they come.
      if (pa_operation* op = pa_stream_cork(stream_, 0, nullptr, nullptr)) pa_operation_unref(op);
      corked_ = false;
    }
    const size_t frameBytes = pa_frame_size(&spec_);
    const size_t room = pa_stream_writable_size(stream_);
    if (room == size_t(-1)) return -1;
    const size_t took = std::min(frames, room / frameBytes);
    if (took == 0) return 0;
    if (pa_stream_write(stream_, samples, took * frameBytes, nullptr, 0, PA_SEEK_RELATIVE) < 0) return -1;
    written_ += int64_t(took);
    return int64_t(took);
  }

  bool WaitForRoom() override {
    Lock lock(loop_);
    for (;;) {
      if (interrupted_ || !Good()) return false;
      const size_t room = pa_stream_writable_size(stream_);
      if (room == size_t(-1)) return false;
      if (room >= pa_frame_size(&spec_)) return true;
      pa_threaded_mainloop_wait(loop_);
    }
  }

  int64_t QueuedFrames() override {
    Lock lock(loop_);
    if (!Good()) return kUnknown;
    const int64_t now = NowUs();
    // A report a little old is asked again (one at a time): the clock
    // leans on the steady clock only from one report to the next.
    if (!asking_ && (!known_ || now - reportUs_ > kReportAgeUs))
      asking_ = pa_stream_update_timing_info(stream_, &PulseDevice::Answered, this);
    // Before the first report nothing counts as heard.
    if (!known_) return kUnknown;
    // Read by the server at the report, less what the sink held then, on
    // by the time since. The sink plays what it holds also when the stream
    // has run dry (at the end of the sound), but nothing past what the
    // server has read until the stream plays again; never past what was
    // written.
    int64_t heard = readFrames_ - sinkFrames_ + (now - reportUs_) * int64_t(spec_.rate) / 1000000;
    if (!playing_) heard = std::min(heard, readFrames_);
    heard = std::min(heard, written_);
    return written_ - heard;
  }

  void Drain() override {
    Lock lock(loop_);
    if (interrupted_ || !Good()) return;
    pa_operation* op = pa_stream_drain(stream_, &PulseDevice::Drained, this);
    if (!op) return;
    while (!interrupted_ && Good() && pa_operation_get_state(op) == PA_OPERATION_RUNNING)
      pa_threaded_mainloop_wait(loop_);
    if (pa_operation_get_state(op) == PA_OPERATION_RUNNING) pa_operation_cancel(op);
    pa_operation_unref(op);
  }

  void Interrupt() override {
    Lock lock(loop_);
    interrupted_ = true;
    pa_threaded_mainloop_signal(loop_, 0);
  }

  // Corked and emptied, the stream stays on the server: its sink keeps the
  // short latency it asked for, and the next sound is heard within it. A
  // new stream would wait for the sink to settle first (a null sink ends
  // a two-second block), and the picture with it.
  void Flush() override {
    Lock lock(loop_);
    interrupted_ = false;
    if (!Good()) return;
    Await(pa_stream_cork(stream_, 1, &PulseDevice::Done, this));
    Await(pa_stream_flush(stream_, &PulseDevice::Done, this));
    corked_ = true;
    // What the server has read is where the next sound starts: a report
    // asked after the flush tells it (one asked before has been answered
    // by then, in turn).
    known_ = false;
    Await(pa_stream_update_timing_info(stream_, &PulseDevice::Done, this));
    Keep();
    written_ = readFrames_;
  }

  bool Real() const override { return true; }

  // What QueuedFrames answers while the server has not told its timing yet.
  static constexpr int64_t kUnknown = INT64_MAX / 4;
  // How old a timing report may grow before another is asked for.
  static constexpr int64_t kReportAgeUs = 10000;

 private:
  // Holds libpulse's loop lock (not when the loop never started).
  class Lock {
   public:
    explicit Lock(pa_threaded_mainloop* loop) : loop_(loop) {
      if (loop_) pa_threaded_mainloop_lock(loop_);
    }
    ~Lock() {
      if (loop_) pa_threaded_mainloop_unlock(loop_);
    }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    pa_threaded_mainloop* loop_;
  };

  bool Good() const {
    return stream_ && pa_context_get_state(context_) == PA_CONTEXT_READY &&
           pa_stream_get_state(stream_) == PA_STREAM_READY;
  }

  void Close() {
    if (loop_ && started_) pa_threaded_mainloop_lock(loop_);
    if (asking_) {
      pa_operation_cancel(asking_);
      pa_operation_unref(asking_);
      asking_ = nullptr;
    }
    if (stream_) {
      pa_stream_set_state_callback(stream_, nullptr, nullptr);
      pa_stream_set_write_callback(stream_, nullptr, nullptr);
      pa_stream_set_latency_update_callback(stream_, nullptr, nullptr);
      pa_stream_disconnect(stream_);
      pa_stream_unref(stream_);
      stream_ = nullptr;
    }
    if (context_) {
      pa_context_set_state_callback(context_, nullptr, nullptr);
      pa_context_disconnect(context_);
      pa_context_unref(context_);
      context_ = nullptr;
    }
    if (loop_) {
      if (started_) {
        pa_threaded_mainloop_unlock(loop_);
        pa_threaded_mainloop_stop(loop_);
      }
      pa_threaded_mainloop_free(loop_);
      loop_ = nullptr;
    }
  }

  static int64_t NowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }

  // On libpulse's thread, its lock held: a timing report came.
  static void TimingCame(pa_stream*, void* self) { static_cast<PulseDevice*>(self)->Keep(); }
  static void Answered(pa_stream*, int, void* self) {
    auto* d = static_cast<PulseDevice*>(self);
    if (d->asking_) pa_operation_unref(d->asking_);
    d->asking_ = nullptr;
    d->Keep();
  }
  void Keep() {
    const pa_timing_info* info = stream_ ? pa_stream_get_timing_info(stream_) : nullptr;
    if (!info || info->read_index_corrupt) return;
    const size_t frameBytes = pa_frame_size(&spec_);
    // The report is as the server was when it answered, the transport
    // time (one way) ago.
    reportUs_ = NowUs() - int64_t(info->transport_usec);
    readFrames_ = std::max<int64_t>(info->read_index, 0) / int64_t(frameBytes);
    sinkFrames_ = int64_t(pa_usec_to_bytes(info->sink_usec, &spec_) / frameBytes);
    playing_ = info->playing != 0;
    known_ = true;
  }

  static void Signal(pa_context*, void* self) { static_cast<PulseDevice*>(self)->Wake(); }
  static void Signal(pa_stream*, void* self) { static_cast<PulseDevice*>(self)->Wake(); }
  static void Writable(pa_stream*, size_t, void* self) { static_cast<PulseDevice*>(self)->Wake(); }
  static void Drained(pa_stream*, int, void* self) { static_cast<PulseDevice*>(self)->Wake(); }
  static void Done(pa_stream*, int, void* self) { static_cast<PulseDevice*>(self)->Wake(); }
  // Waits (the loop lock held) until the operation is done or the stream fails.
  void Await(pa_operation* op) {
    if (!op) return;
    while (Good() && pa_operation_get_state(op) == PA_OPERATION_RUNNING) pa_threaded_mainloop_wait(loop_);
    if (pa_operation_get_state(op) == PA_OPERATION_RUNNING) pa_operation_cancel(op);
    pa_operation_unref(op);
  }
  void Wake() { pa_threaded_mainloop_signal(loop_, 0); }

  pa_sample_spec spec_;
  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  bool started_ = false;
  bool interrupted_ = false;  // under the loop lock
  bool corked_ = false;       // since a Flush, until the next Take
  // The last timing report (under the loop lock): when it was current on
  // the steady clock, frames the server had read, frames its sink held,
  // whether the stream was playing; and the frames written so far.
  bool known_ = false, playing_ = false;
  pa_operation* asking_ = nullptr;  // a report asked for and not yet answered
  int64_t reportUs_ = 0, readFrames_ = 0, sinkFrames_ = 0, written_ = 0;
};

}  // namespace

std::unique_ptr<SoundDevice> OpenPulseDevice(uint32_t rate, uint16_t channels) {
  if (rate == 0 || channels == 0 || channels > PA_CHANNELS_MAX) return nullptr;
  auto device = std::make_unique<PulseDevice>(rate, channels);
  if (!device->Open()) return nullptr;
  return device;
}

}  // namespace media
