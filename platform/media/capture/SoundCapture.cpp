/*
 * Captures sound on a worker thread and hands it to the main thread in blocks of a tenth of a
 * second of 16-bit samples. The source is a PulseAudio or ALSA device, or a generated tone when
 * the backend is lavfi. Start opens the reader and launches Run, which calls Capture: it reads
 * decoded frames, resamples them to the selected format, cuts them into fixed-size blocks stamped
 * with the capture clock and pushes them onto a bounded queue under the mutex. The main thread
 * drains that queue with Idle or IdleTimed, may block in WaitForBlocksTo until blocks up to a
 * clock time are cut, and learns of a loss through the lost flag and the notifier. SelectDevice
 * must succeed before Start, and Stop joins the worker and empties the queue.
 */
#include "media/SoundCapture.h"

#include <unistd.h>

#include <atomic>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "common/FFmpeg.h"
#include "common/InputReader.h"
#include "media/Frame.h"
#include "media/SoundLevel.h"
#include "qel/QelWideText.h"

namespace media {
namespace {
// Blocks kept for a main loop that does not take them: ten seconds.
constexpr size_t kMaxQueuedBlocks = 100;

// The stand-in's recording level: 16-bit samples scaled, clipped.
void ApplyGain(uint8_t* data, size_t samples, double gain) {
  // Unity gain leaves the bytes untouched; samples counts every channel's sample, so the caller
  // passes frames times channels.
  if (gain == 1.0) return;
  for (size_t i = 0; i < samples; ++i) {
    int16_t v;
    // memcpy reads each sample in host byte order with no alignment assumption on data.
    std::memcpy(&v, data + i * 2, 2);
    // Rounded, then clamped to the 16-bit range before narrowing: at gain 1.5 a sample of 30000
    // gives 45000, which is held at 32767.
    v = int16_t(std::clamp(std::lround(v * gain), -32768L, 32767L));
    std::memcpy(data + i * 2, &v, 2);
  }
}
}  // namespace

// State shared by the worker and the main thread: plain fields set by SelectDevice and Start
// before the thread exists, the fields named beside mutex, and atomics read without the lock.
struct SoundCapture::Impl {
  CaptureDevice device;
  // Index into device.inputs; -1 until a device is selected, and Start refuses to run while it is.
  int input = -1;
  SyntheticMicrophone synthetic;
  SoundFormat format;

  std::thread thread;
  InputReader reader;
  std::mutex mutex;  // guards stop, the queue, the notifier, cutUntilUs and ended
  std::condition_variable wake;
  std::condition_variable cut;  // a block was cut, or the worker ended
  bool stop = false;
  bool ended = false;       // the worker has returned
  int64_t cutUntilUs = -1;  // the capture clock at the end of the last block cut
  struct Block {
    std::vector<uint8_t> bytes;
    int64_t clockUs = 0;  // when its first sample was taken
  };
  // Oldest first, never longer than kMaxQueuedBlocks.
  std::deque<Block> queue;
  int64_t startUs = 0;  // the stand-in's first sample
  // Called with no lock held, after a block is queued or the device is lost.
  std::function<void()> notify;
  std::atomic<bool> running{false};
  // Set by the worker on a read failure or scripted loss, by CheckDevice or by InjectLoss; cleared
  // by Start and Stop.
  std::atomic<bool> lost{false};
  std::atomic<uint64_t> bytes{0};
  std::atomic<uint64_t> dropped{0};

  bool Synthetic() const { return device.backend == "lavfi"; }
  void Run();
  void Capture();
  void Lose();
  void Push(std::vector<uint8_t>&& block, int64_t clockUs);
};

// lost is set before telling, so a woken listener already sees it; the notifier is copied under
// the lock and called outside it, so a notifier that calls SetNotifier does not deadlock.
void SoundCapture::Impl::Lose() {
  lost = true;
  std::function<void()> tell;
  {
    std::lock_guard lock(mutex);
    tell = notify;
  }
  if (tell) tell();
}

void SoundCapture::Impl::Push(std::vector<uint8_t>&& block, int64_t clockUs) {
  std::function<void()> tell;
  {
    std::lock_guard lock(mutex);
    // A full queue gives up its oldest block, not the newest, and counts it in dropped.
    if (queue.size() >= kMaxQueuedBlocks) {
      queue.pop_front();
      ++dropped;
    }
    queue.push_back(Block{std::move(block), clockUs});
    tell = notify;
  }
  if (tell) tell();
}

// ended is set and WaitForBlocksTo woken however Capture returns, so a waiter does not sleep out
// its whole stall time.
void SoundCapture::Impl::Run() {
  Capture();
  {
    std::lock_guard lock(mutex);
    ended = true;
  }
  cut.notify_all();
}

void SoundCapture::Impl::Capture() {
  ff::FramePtr decoded(av_frame_alloc());
  ff::SwrPtr resampler;
  AVChannelLayout outLayout;
  av_channel_layout_default(&outLayout, format.channels);
  // One block is a tenth of a second: at 44100 Hz it holds 4410 frames of BlockAlign bytes each.
  const size_t blockBytes = size_t(format.sampleRate / 10) * format.BlockAlign();
  std::vector<uint8_t> block;
  block.reserve(blockBytes);
  std::vector<uint8_t> converted;
  uint64_t samples = 0;
  int64_t blocks = 0;
  auto start = std::chrono::steady_clock::time_point(std::chrono::microseconds(startUs));
  // The capture clock of the first sample: the stand-in's start, or for a
  // device, the moment the first sound came less the sound it brought.
  int64_t firstUs = Synthetic() ? startUs : -1;
  // Capture clock of a sample counted from the first: at 48000 Hz sample 4800 is firstUs plus
  // 100000.
  const auto clockOf = [&](uint64_t sample) {
    return firstUs + int64_t(double(sample) * 1e6 / format.sampleRate);
  };
  for (;;) {
    if (Synthetic()) {
      // The tone comes as fast as it is read: pace it like a microphone.
      auto due = start + std::chrono::microseconds(int64_t(double(samples) * 1e6 / format.sampleRate) +
                                                   synthetic.delayMs * 1000);
      std::unique_lock lock(mutex);
      // Sleeps until the tone's next sample is due, plus delayMs, waking early only when stop is
      // set.
      wake.wait_until(lock, due, [&] { return stop; });
    }
    {
      std::lock_guard lock(mutex);
      // Stop is checked after every wait and before every read.
      if (stop) break;
    }
    // lost may come from InjectLoss; it ends the loop before the next read without calling Lose.
    if (lost) break;
    int err = reader.Next(decoded.get());
    if (err == AVERROR(EAGAIN)) continue;
    if (err < 0) {
      {
        std::lock_guard lock(mutex);
        // A read that fails because Stop interrupted the reader is an ordinary end, not a loss.
        if (stop) break;
      }
      std::fprintf(stderr, "media: sound read failed: %s\n", ff::ErrorText(err).c_str());
      Lose();
      break;
    }
    // The resampler is built from the first decoded frame's layout, sample format and rate, and
    // kept for the rest of the capture.
    if (!resampler) {
      SwrContext* swr = nullptr;
      if (swr_alloc_set_opts2(&swr, &outLayout, AV_SAMPLE_FMT_S16, int(format.sampleRate),
                              &decoded->ch_layout, AVSampleFormat(decoded->format),
                              decoded->sample_rate, 0, nullptr) < 0 ||
          swr_init(swr) < 0) {
        swr_free(&swr);
        Lose();
        break;
      }
      resampler.reset(swr);
    }
    // Upper bound on output frames for this input, including any the resampler still holds; a
    // negative bound becomes zero.
    int room = swr_get_out_samples(resampler.get(), decoded->nb_samples);
    converted.resize(size_t(std::max(room, 0)) * format.BlockAlign());
    uint8_t* out[1] = {converted.data()};
    int got = swr_convert(resampler.get(), out, room,
                          const_cast<const uint8_t**>(decoded->extended_data), decoded->nb_samples);
    // The decoded frame is released right after conversion so the next read can refill it.
    av_frame_unref(decoded.get());
    // No output yet, or a conversion error, goes to the next read and leaves the partial block as
    // it is.
    if (got <= 0) continue;
    if (Synthetic()) ApplyGain(converted.data(), size_t(got) * format.channels, StandInSoundGain());
    // A device's clock starts when its first sound arrives, backdated by that sound's length: 4410
    // frames at 44100 Hz arriving at 5000000 gives firstUs 4900000.
    if (firstUs < 0) firstUs = ClockUs() - int64_t(double(got) * 1e6 / format.sampleRate);
    const uint64_t blockSamples = blockBytes / format.BlockAlign();
    samples += uint64_t(got);
    size_t have = size_t(got) * format.BlockAlign();
    bytes += have;
    // Copies the converted frames into the block, cutting it each time it reaches blockBytes; any
    // remainder stays in block for the next read.
    for (size_t at = 0; at < have;) {
      size_t take = std::min(have - at, blockBytes - block.size());
      block.insert(block.end(), converted.begin() + ptrdiff_t(at), converted.begin() + ptrdiff_t(at + take));
      at += take;
      if (block.size() < blockBytes) continue;
      // Samples before this block: those counted, less what is still to cut.
      const uint64_t after = (have - at) / format.BlockAlign();
      // Example: blockSamples 4410, samples 10000 after this read, 1000 frames not yet copied: the
      // block starts at sample 10000 - 1000 - 4410 = 4590.
      const int64_t blockUs = clockOf(samples - after - blockSamples);
      // A stand-in that starts late gives nothing before then.
      if (!Synthetic() || blockUs >= startUs + synthetic.lateMs * 1000) Push(std::move(block), blockUs);
      {
        std::lock_guard lock(mutex);
        cutUntilUs = clockOf(samples - after);
      }
      cut.notify_all();
      // The moved-from vector is reset and reserved again for the next block.
      block = {};
      block.reserve(blockBytes);
      // Scripted losses: once loseAfterBlocks blocks have been cut, or once a file exists at
      // loseWhen; device capture turns the block count off with -1.
      if ((synthetic.loseAfterBlocks >= 0 && ++blocks >= synthetic.loseAfterBlocks) ||
          (!synthetic.loseWhen.empty() && ::access(synthetic.loseWhen.c_str(), F_OK) == 0)) {
        Lose();
        // This path returns from inside the loop, so the layout is released here as well as after
        // it.
        av_channel_layout_uninit(&outLayout);
        return;
      }
    }
  }
  av_channel_layout_uninit(&outLayout);
}

SoundCapture::SoundCapture() : impl_(std::make_unique<Impl>()) {}

SoundCapture::~SoundCapture() { Stop(); }

int SoundCapture::SelectDevice(const CaptureDevice& device, int input) {
  if (Running() || device.kind != DeviceKind::Sound || device.unavailable || input < 0 ||
      input >= int(device.inputs.size()))
    return -1;
  Impl& d = *impl_;
  if (device.backend == "lavfi") {
    d.synthetic = GetSyntheticMicrophone();
    if (d.synthetic.sampleRate == 0 || d.synthetic.channels == 0) return -1;
    d.format = {d.synthetic.sampleRate, d.synthetic.channels, 16};
  } else if (device.backend == "pulse" || device.backend == "alsa") {
    d.synthetic = SyntheticMicrophone{};
    d.synthetic.loseAfterBlocks = -1;
    d.format = {44100, 2, 16};
  } else {
    return -1;
  }
  d.device = device;
  d.device.selectedInput = input;
  d.input = input;
  return 0;
}

// Looks the input up by name among freshly listed sound devices; -1 when none has it.
int SoundCapture::SelectInput(const std::string& inputName) {
  std::vector<CaptureDevice> devices = ListSoundDevices();
  size_t device = 0;
  int input = 0;
  if (!FindInput(devices, inputName, &device, &input)) return -1;
  return SelectDevice(devices[device], input);
}

const CaptureDevice& SoundCapture::Device() const { return impl_->device; }

std::string SoundCapture::InputName() const {
  const Impl& d = *impl_;
  // Empty before any device is selected.
  return d.input >= 0 ? d.device.inputs[size_t(d.input)] : std::string();
}

SoundFormat SoundCapture::Format() const { return impl_->format; }

// Returns 0 at once if already running, -1 with no selected input or when the reader fails to
// open.
int SoundCapture::Start() {
  Impl& d = *impl_;
  if (Running()) return 0;
  if (d.input < 0) return -1;
  AVDictionary* options = nullptr;
  std::string url = d.device.id;
  if (d.Synthetic()) {
    char text[160];
    // Taken before the filter opens, so the tone's pacing and beeps are measured from here.
    d.startUs = ClockUs();
    // A beep starts at every whole second of the capture clock.
    const double phase = double(d.startUs % 1000000) / 1e6;
    // A half-amplitude sine, gated to the first tenth of each second when beeps are on; the commas
    // inside mod and lt are escaped for the filter parser.
    std::snprintf(text, sizeof text, "aevalsrc=exprs=0.5*sin(%g*2*PI*t)%s:c=%s:s=%u",
                  d.synthetic.frequency,
                  d.synthetic.beepEachSecond ? ("*lt(mod(t+" + std::to_string(phase) + "\\,1)\\,0.1)").c_str() : "",
                  d.format.channels == 1 ? "mono" : "stereo", d.format.sampleRate);
    url = text;
  } else {
    // Devices are asked for the selected format; the resampler converts whatever they actually
    // deliver.
    av_dict_set_int(&options, "sample_rate", d.format.sampleRate, 0);
    av_dict_set_int(&options, "channels", d.format.channels, 0);
  }
  ff::RegisterDevices();
  int err = d.reader.Open(d.device.backend.c_str(), url, &options, AVMEDIA_TYPE_AUDIO);
  if (err < 0) {
    std::fprintf(stderr, "media: cannot open microphone %s: %s\n", QelTerminalText(d.device.id).c_str(),
                 QelTerminalText(ff::ErrorText(err)).c_str());
    d.reader.Close();
    return -1;
  }
  {
    // Guarded state is reset before the thread starts, so no block or cut time from an earlier run
    // is seen.
    std::lock_guard lock(d.mutex);
    d.stop = false;
    d.ended = false;
    d.cutUntilUs = -1;
    d.queue.clear();
  }
  d.lost = false;
  d.bytes = 0;
  d.dropped = 0;
  d.running = true;
  // The worker holds a reference to Impl, which outlives it because the destructor's Stop joins it
  // first.
  d.thread = std::thread([&d] { d.Run(); });
  return 0;
}

// stop is set under the lock, the pacing wait woken and a blocking read interrupted, then the
// worker is joined before the reader it uses is closed.
void SoundCapture::Stop() {
  Impl& d = *impl_;
  if (!d.running) return;
  {
    std::lock_guard lock(d.mutex);
    d.stop = true;
  }
  d.wake.notify_all();
  d.reader.Interrupt();
  d.thread.join();
  d.reader.Close();
  d.running = false;
  d.lost = false;
  // Blocks not yet taken are discarded.
  std::lock_guard lock(d.mutex);
  d.queue.clear();
}

bool SoundCapture::Running() const { return impl_->running; }

// Adapts a callback without the clock to IdleTimed.
int SoundCapture::Idle(const std::function<void(const uint8_t*, size_t)>& onBlock) {
  if (!onBlock) return IdleTimed(nullptr);
  return IdleTimed([&](const uint8_t* data, size_t bytes, int64_t) { onBlock(data, bytes); });
}

// Hands each queued block, oldest first, to onBlock with the lock released, so a slow callback
// does not hold up the worker; -1 when not running, kSoundDeviceLost if the loss was set before
// draining, else 0.
int SoundCapture::IdleTimed(const std::function<void(const uint8_t*, size_t, int64_t)>& onBlock) {
  Impl& d = *impl_;
  if (!d.running) return -1;
  // Read before the queue is drained: every block that came before the loss
  // is then handed over with it.
  const bool lost = d.lost;
  for (;;) {
    Impl::Block block;
    {
      std::lock_guard lock(d.mutex);
      if (d.queue.empty()) break;
      block = std::move(d.queue.front());
      d.queue.pop_front();
    }
    if (onBlock) onBlock(block.bytes.data(), block.bytes.size(), block.clockUs);
  }
  return lost ? kSoundDeviceLost : 0;
}

int SoundCapture::CheckDevice() {
  Impl& d = *impl_;
  if (d.input < 0) return 0;
  if (d.lost) return kSoundDeviceLost;
  if (!d.Synthetic() && !FindDevice(ListSoundDevices(), d.device.id)) {
    d.lost = true;
    return kSoundDeviceLost;
  }
  return 0;
}

// True once blocks are cut up to clockUs; false before the first cut, after stop, end or loss, or
// when no new cut comes within stallUs, the timer restarting after each cut.
bool SoundCapture::WaitForBlocksTo(int64_t clockUs, int64_t stallUs) {
  Impl& d = *impl_;
  if (!d.running) return false;
  std::unique_lock lock(d.mutex);
  for (;;) {
    if (d.cutUntilUs >= clockUs) return true;
    if (d.cutUntilUs < 0 || d.stop || d.ended || d.lost) return false;
    const int64_t seen = d.cutUntilUs;
    // Wakes on a new cut, a stop, the worker's end or a loss; a timeout with none of these returns
    // false.
    if (!d.cut.wait_for(lock, std::chrono::microseconds(stallUs),
                        [&] { return d.cutUntilUs != seen || d.stop || d.ended || d.lost; }))
      return false;
  }
}

void SoundCapture::SetNotifier(std::function<void()> notify) {
  std::lock_guard lock(impl_->mutex);
  impl_->notify = std::move(notify);
}

uint64_t SoundCapture::BytesCaptured() const { return impl_->bytes; }
uint64_t SoundCapture::BlocksDropped() const { return impl_->dropped; }

// Only sets lost; the worker ends at its next check without calling the notifier, and IdleTimed
// and CheckDevice report the loss.
void SoundCapture::InjectLoss() {
  if (!impl_->running) return;
  impl_->lost = true;
  impl_->wake.notify_all();
}

}  // namespace media
