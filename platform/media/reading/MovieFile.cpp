#include "reading/MovieFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

extern "C" {
#include <libavutil/bswap.h>
#include <libavutil/display.h>
}

#include "common/FFmpeg.h"
#include "common/InputReader.h"
#include "media/Reading.h"
#include "reading/Demuxer.h"
#include "reading/FileInput.h"
#include "reading/OpenBudget.h"

namespace media {

namespace {

constexpr AVRational k600 = {1, kMovieTimeScale};

// A file's times can be anything. Ours saturate at a century, so that a
// caller may take them to microseconds and add a few of them up.
constexpr int64_t kLongest = int64_t(100) * 366 * 24 * 3600 * kMovieTimeScale;
int64_t Saturated(int64_t t) { return std::clamp(t, -kLongest, kLongest); }
int64_t Sum(int64_t a, int64_t b) {
  int64_t sum;
  return __builtin_add_overflow(a, b, &sum) ? (a < 0 ? INT64_MIN : INT64_MAX) : sum;
}
int64_t Difference(int64_t a, int64_t b) {
  int64_t difference;
  return __builtin_sub_overflow(a, b, &difference) ? (a < 0 ? INT64_MIN : INT64_MAX) : difference;
}
int64_t Rounded(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 9.2e18) return INT64_MAX;
  if (v <= -9.2e18) return INT64_MIN;
  return std::llround(v);
}

uint32_t TagOf(const AVCodecParameters* par) {
  if (par->codec_tag) return av_bswap32(par->codec_tag);  // stored as its bytes in file order
  static const struct {
    AVCodecID id;
    uint32_t type;
  } kTypes[] = {
      {AV_CODEC_ID_MPEG4, 0x6D703476},      // 'mp4v'
      {AV_CODEC_ID_MJPEG, 0x6A706567},      // 'jpeg'
      {AV_CODEC_ID_H264, 0x61766331},       // 'avc1'
      {AV_CODEC_ID_H263, 0x68323633},       // 'h263'
      {AV_CODEC_ID_PNG, 0x706E6720},        // 'png '
      {AV_CODEC_ID_PCM_S16LE, 0x736F7774},  // 'sowt'
      {AV_CODEC_ID_PCM_S16BE, 0x74776F73},  // 'twos'
      {AV_CODEC_ID_AAC, 0x6D703461},        // 'mp4a'
  };
  for (const auto& t : kTypes)
    if (t.id == par->codec_id) return t.type;
  return 0;
}

uint32_t VendorOf(const AVStream* st) {
  const AVDictionaryEntry* e = av_dict_get(st->metadata, "vendor_id", nullptr, 0);
  if (!e || std::strlen(e->value) != 4 || std::strcmp(e->value, "[0][0][0][0]") == 0) return 0;
  const auto* v = reinterpret_cast<const uint8_t*>(e->value);
  return uint32_t(v[0]) << 24 | uint32_t(v[1]) << 16 | uint32_t(v[2]) << 8 | v[3];
}

// Sample count and bytes from the demuxer's index (every sample of a mov).
void CountSamples(AVStream* st, int64_t* count, uint64_t* bytes) {
  int n = avformat_index_get_entries_count(st);
  uint64_t sum = 0;
  for (int i = 0; i < n; ++i) sum += uint64_t(avformat_index_get_entry(st, i)->size);
  *count = n;
  *bytes = sum;
}

double DurationMs(const AVStream* st, const AVFormatContext* fmt) {
  if (st->duration != AV_NOPTS_VALUE && st->duration > 0) return double(st->duration) * 1000.0 * av_q2d(st->time_base);
  if (fmt->duration != AV_NOPTS_VALUE && fmt->duration > 0) return double(fmt->duration) / 1000.0;
  return 0;
}

int64_t StartOf(const AVStream* st) { return st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time; }

// A sample aspect (or a container's display size) past this either way is
// no movie's: ignored, lest a picture be shown thousands of times too wide.
constexpr int64_t kMostPixelAspect = 4;
// No picture is shown larger than the largest the suite plays, whatever
// its aspect makes of it.
constexpr int64_t kMostShownPixels = kLargestPicturePixels;
// Nor made at a side longer than this, whoever asks.
constexpr int32_t kLongestSide = 1 << 15;

// `size` with the sample aspect `sar` applied where it is sane, scaled
// down into the most pixels shown.
Size Shown(Size size, AVRational sar) {
  int64_t width = size.width, height = size.height;
  if (sar.num > 0 && sar.den > 0 && sar.num != sar.den && int64_t(sar.num) <= kMostPixelAspect * sar.den &&
      int64_t(sar.den) <= kMostPixelAspect * sar.num)
    width = av_rescale(width, sar.num, sar.den);
  if (width <= 0 || height <= 0) return size;
  if (width * height > kMostShownPixels || width > kLongestSide || height > kLongestSide) {
    const double scale = std::min({std::sqrt(double(kMostShownPixels) / (double(width) * double(height))),
                                   double(kLongestSide) / double(width), double(kLongestSide) / double(height)});
    width = std::max<int64_t>(1, int64_t(double(width) * scale));
    height = std::max<int64_t>(1, int64_t(double(height) * scale));
  }
  return Size{int32_t(width), int32_t(height)};
}

// A descriptor closed unless handed on.
class HeldFile {
 public:
  explicit HeldFile(int fd) : fd_(fd) {}
  ~HeldFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  int get() const { return fd_; }
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

constexpr int kMostDecoderThreads = 4;
// What one thread decodes in step with the movie: 1080p at 30 frames a second.
constexpr double kPixelsPerSecondAThread = 1920.0 * 1088.0 * 30.0;

// Frame threads a movie played at its pace needs (1: none).
int FrameThreadsToPlay(const VideoDescription& video) {
  const double rate = video.frameRate > 0 ? video.frameRate : 30.0;
  const double pixels = double(video.size.width) * double(video.size.height) * rate;
  return int(std::clamp(std::ceil(pixels / kPixelsPerSecondAThread - 1e-9), 1.0, double(kMostDecoderThreads)));
}

// Bytes of the program's side of a 4:2:0 picture: planes laid end to end.
size_t PlaneBytes(Size size, int plane) {
  const size_t w = plane == 0 ? size_t(size.width) : size_t(size.width + 1) / 2;
  const size_t h = plane == 0 ? size_t(size.height) : size_t(size.height + 1) / 2;
  return w * h;
}

}  // namespace

size_t Yuv420Bytes(Size size) {
  if (size.width <= 0 || size.height <= 0) return 0;
  return PlaneBytes(size, 0) + 2 * PlaneBytes(size, 1);
}

struct MovieFile::Impl {
  MovieFacts facts;
  std::string path;
  bool open = false;
  std::atomic<int>* failure = nullptr;  // the file's, set once

  // The file, read for both sides.
  Demuxer demuxer;

  // Picture side.
  InputReader videoReader;
  ff::FramePtr current{av_frame_alloc()}, next{av_frame_alloc()};
  int64_t currentAt = 0, nextAt = 0;
  bool haveCurrent = false, haveNext = false, videoEnded = false;
  ff::PictureConverter converter;
  double pictureSeconds = 0;  // processor a picture may take

  // Sound side: its decoder is made at the open, its packets kept from its
  // first read on.
  InputReader soundReader;
  bool soundDecoder = false, soundOpen = false, soundPlaced = false, soundEnded = false;
  ff::SwrPtr resampler;
  ff::FramePtr soundFrame{av_frame_alloc()};
  int64_t target = -1;  // first sample wanted after a seek
  std::vector<uint8_t> pending;

  int64_t To600(const AVStream* st, int64_t ts) const {
    return Saturated(av_rescale_q(Difference(ts, StartOf(st)), st->time_base, k600));
  }
  int64_t From600(const AVStream* st, int64_t t) const {
    return Sum(av_rescale_q(t, k600, st->time_base), StartOf(st));
  }
  int64_t FrameTime(const AVFrame* f) {
    int64_t ts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
    return ts == AV_NOPTS_VALUE ? (haveCurrent ? Saturated(currentAt + 1) : 0) : To600(videoReader.Stream(), ts);
  }
  // Reads end for good: a picture refused for its size, the file changed,
  // or it cannot be read on. The first reason stays.
  void Fail(int err, const InputReader& reader) {
    int why = reader.PictureRefused() ? kPictureTooLarge : err;
    if (why >= 0 || why == AVERROR_EOF) return;
    int none = 0;
    failure->compare_exchange_strong(none, why);
  }
  bool Failed() const { return failure->load() != 0; }
  // The next picture decoded, within its processor time.
  int NextPicture(AVFrame* frame) {
    OpenBudget::Grant(WorkSide::kPicture, pictureSeconds);
    const int err = videoReader.Next(frame);
    if (err < 0 && err != AVERROR_EOF) Fail(err, videoReader);
    return err;
  }
  bool Describe(AVFormatContext* fmt);
  int Open(int fd, const std::string& path, Movie::Pace pace, const std::atomic<bool>* stop);
  // `current` made the frame shown at t (decoding on from where it is, or
  // after a seek); false when there is none.
  bool DecodedAt(int64_t t);
  bool OpenSound();
  int64_t NextFrameTime();
  int FrameYuv420At(int64_t t, uint8_t* out, size_t bytes);
  int SeekSound(int64_t t);
  int ReadSound(size_t frames, std::vector<uint8_t>& out);
};

bool MovieFile::Impl::Describe(AVFormatContext* fmt) {
  int v = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  int a = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  // Cover art is a picture, not a video track.
  if (v >= 0 && (fmt->streams[v]->disposition & AV_DISPOSITION_ATTACHED_PIC)) v = -1;
  MovieFacts& f = facts;
  f.hasVideo = v >= 0;
  f.hasSound = a >= 0;
  if (!f.hasVideo && !f.hasSound) return false;
  f.duration = 0;
  if (f.hasVideo) {
    AVStream* st = fmt->streams[v];
    const AVCodecParameters* par = st->codecpar;
    VideoDescription& video = f.video;
    video = {};
    video.type = TagOf(par);
    video.vendor = VendorOf(st);
    video.depth = par->bits_per_coded_sample > 0 ? par->bits_per_coded_sample : 24;
    video.size = {par->width, par->height};
    CountSamples(st, &video.frameCount, &video.dataSize);
    if (video.frameCount == 0) video.frameCount = st->nb_frames;
    video.durationMs = DurationMs(st, fmt);
    if (video.durationMs > 0) {
      video.frameRate = double(video.frameCount) * 1000.0 / video.durationMs;
      video.dataRate = double(video.dataSize) * 8.0 * 1000.0 / video.durationMs;
    }
    const AVDictionaryEntry* encoder = av_dict_get(st->metadata, "encoder", nullptr, 0);
    const AVCodecDescriptor* desc = avcodec_descriptor_get(par->codec_id);
    video.mpeg = par->codec_id == AV_CODEC_ID_MPEG1VIDEO || par->codec_id == AV_CODEC_ID_MPEG2VIDEO;
    if (par->codec_id == AV_CODEC_ID_MPEG1VIDEO) video.codecName = "MPEG-1";
    else if (par->codec_id == AV_CODEC_ID_MPEG2VIDEO) video.codecName = "MPEG-2";
    else if (encoder && *encoder->value) video.codecName = encoder->value;
    else if (desc) video.codecName = desc->long_name ? desc->long_name : desc->name;
    // The size a viewer shows: sample aspect, then a quarter turn swaps the sides.
    f.natural = Shown(video.size, av_guess_sample_aspect_ratio(fmt, st, nullptr));
    const uint8_t* matrix = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    if (matrix) {
      double angle = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
      if (std::abs(std::abs(angle) - 90.0) < 1.0) std::swap(f.natural.width, f.natural.height);
    }
    f.duration = std::max(f.duration, Saturated(Rounded(video.durationMs * 0.6)));
  }
  if (f.hasSound) {
    AVStream* st = fmt->streams[a];
    const AVCodecParameters* par = st->codecpar;
    SoundDescription& sound = f.sound;
    sound = {};
    sound.format = TagOf(par);
    sound.vendor = VendorOf(st);
    sound.channels = uint16_t(par->ch_layout.nb_channels);
    int bits = par->bits_per_coded_sample > 0 ? par->bits_per_coded_sample : av_get_bits_per_sample(par->codec_id);
    sound.bits = uint16_t(bits > 0 ? bits : 16);
    sound.sampleRate = uint32_t(std::max(par->sample_rate, 0));
    int64_t count = 0;
    CountSamples(st, &count, &sound.dataSize);
    sound.durationMs = DurationMs(st, fmt);
    if (sound.dataSize == 0 && par->bit_rate > 0)
      sound.dataSize = uint64_t(std::max<int64_t>(Rounded(double(par->bit_rate) * sound.durationMs / 8000.0), 0));
    if (sound.durationMs > 0) sound.dataRate = double(sound.dataSize) * 8.0 * 1000.0 / sound.durationMs;
    bool pcm = par->codec_id >= AV_CODEC_ID_FIRST_AUDIO && par->codec_id < AV_CODEC_ID_ADPCM_IMA_QT;
    const AVCodecDescriptor* desc = avcodec_descriptor_get(par->codec_id);
    sound.name = pcm || !desc ? "PCM" : (desc->long_name ? desc->long_name : desc->name);
    f.soundRate = sound.sampleRate;
    f.soundChannels = sound.channels;
    f.duration = std::max(f.duration, Saturated(Rounded(sound.durationMs * 0.6)));
  }
  return true;
}

bool MovieFile::Impl::OpenSound() {
  if (soundOpen) return true;
  if (!soundDecoder) return false;
  soundReader.Take();
  soundOpen = true;
  return true;
}

MovieFile::MovieFile() : impl_(std::make_unique<Impl>()) { impl_->failure = &failure_; }
MovieFile::~MovieFile() { Close(); }

int MovieFile::Open(int fd, const std::string& path, Movie::Pace pace, const std::atomic<bool>* stop) {
  Close();
  Impl& d = *impl_;
  int err;
  try {
    err = d.Open(fd, path, pace, stop);
  } catch (const std::bad_alloc&) {
    // Whatever the file claims ends its open, never the program.
    err = AVERROR(ENOMEM);
  }
  if (err >= 0) {
    d.open = true;
    return 0;
  }
  Close();
  return err;
}

int MovieFile::Impl::Open(int fd, const std::string& path, Movie::Pace pace, const std::atomic<bool>* stop) {
  ff::Setup();
  HeldFile file(fd);
  // Read as it is now: once it changes, its reads fail (FileInput.h).
  FileStamp stamp;
  if (!StampOf(fd, &stamp)) return AVERROR(EINVAL);
  int err = demuxer.Open(file.Release(), stamp, path, false, stop);
  if (err < 0) return err;
  if (!Describe(demuxer.Format())) return AVERROR_STREAM_NOT_FOUND;
  this->path = path;
  // Pictures of no size (the probe could not decode one within its bound)
  // cannot be shown: the sound plays alone, and a file without it is no
  // movie.
  if (facts.hasVideo && (facts.video.size.width <= 0 || facts.video.size.height <= 0)) {
    facts.hasVideo = false;
    facts.picturesUnreadable = true;
    facts.natural = {};
    if (!facts.hasSound) return AVERROR_INVALIDDATA;
  }
  // A picture larger than the suite plays is refused before anything is
  // made of it.
  const Size coded = facts.video.size;
  if (facts.hasVideo && (int64_t(coded.width) > kLargestPictureSide || int64_t(coded.height) > kLargestPictureSide ||
                         int64_t(coded.width) * coded.height > kLargestPicturePixels))
    return kPictureTooLarge;
  // Files are read ahead of the picture wanted: threads pay off (a camera
  // does not).
  int threads = kMostDecoderThreads;
  bool frameThreads = true;
  if (pace == Movie::Pace::kPlaying) {
    const int played = FrameThreadsToPlay(facts.video);
    frameThreads = played > 1;
    if (frameThreads) threads = played;
  }
  if (facts.hasVideo) {
    // Its memory and processor follow the pictures' size on these threads.
    OpenBudget::DecoderThreads(frameThreads ? threads : 1);
    pictureSeconds = PictureSeconds(coded.width, coded.height, frameThreads ? threads : 1);
    videoReader.SetDecoderThreads(threads, frameThreads);
    // No picture is made larger than the stream said: a file whose later
    // pictures grow is refused there.
    const PictureBound most = PictureBoundOf(coded.width, coded.height);
    videoReader.SetPictureBound(Size{most.width, most.height}, most.DecoderPixels());
  }
  const int opened = facts.hasVideo ? videoReader.Open(demuxer, AVMEDIA_TYPE_VIDEO) : 0;
  if (opened < 0) {
    // No decoder for its pictures here: its sound plays alone, said so.
    videoReader.Close();
    facts.hasVideo = false;
    facts.picturesUnreadable = true;
    facts.natural = {};
    if (!facts.hasSound) return opened;
  }
  if (facts.hasVideo) videoReader.Take();
  // Made now, while nothing else reads the file; a sound that cannot be
  // decoded leaves the pictures to play.
  soundDecoder = facts.hasSound && soundReader.Open(demuxer, AVMEDIA_TYPE_AUDIO) >= 0;
  return 0;
}

void MovieFile::Close() {
  Impl& d = *impl_;
  d.videoReader.Close();
  d.soundReader.Close();
  d.demuxer.Close();
  d.resampler.reset();
  d.pending.clear();
  d.open = d.soundDecoder = d.soundOpen = d.soundPlaced = false;
  d.haveCurrent = d.haveNext = d.videoEnded = d.soundEnded = false;
  d.facts = {};
  d.path.clear();
  failure_ = 0;
}

bool MovieFile::IsOpen() const { return impl_->open; }
const MovieFacts& MovieFile::Facts() const { return impl_->facts; }
const std::string& MovieFile::Path() const { return impl_->path; }

bool MovieFile::DecodesToYuv420() const {
  const Impl& d = *impl_;
  const AVCodecContext* c = d.videoReader.Decoder();
  return d.facts.hasVideo && c && c->pix_fmt == AV_PIX_FMT_YUV420P && d.facts.natural == d.facts.video.size;
}

bool MovieFile::Impl::DecodedAt(int64_t t) {
  Impl& d = *this;
  // Nothing is read past a failure: the picture reached stands for its own
  // time, no other.
  if (d.Failed()) return d.haveCurrent && t == d.currentAt;
  if (t < 0) t = 0;
  bool pastEnd = d.videoEnded && d.haveCurrent && t >= d.currentAt;
  bool ahead = d.haveNext && t < d.nextAt;  // the current frame is still the one shown
  if (!pastEnd && (!d.haveCurrent || t < d.currentAt || (!ahead && t > Sum(d.currentAt, 2 * kMovieTimeScale)))) {
    OpenBudget::Grant(WorkSide::kPicture, d.pictureSeconds);
    d.videoReader.Seek(d.From600(d.videoReader.Stream(), t));
    d.haveCurrent = d.haveNext = d.videoEnded = false;
  }
  while (!pastEnd) {
    if (!d.haveNext) {
      int err = d.NextPicture(d.next.get());
      if (err == AVERROR_EOF) {
        d.videoEnded = true;
        break;
      }
      if (err < 0) {
        // The rest cannot be read: the picture reached is the last one.
        if (d.haveCurrent) break;
        return false;
      }
      d.nextAt = d.FrameTime(d.next.get());
      d.haveNext = true;
    }
    if (d.haveCurrent && d.nextAt > t) break;  // the next frame is still to come
    std::swap(d.current, d.next);
    d.currentAt = d.nextAt;
    d.haveCurrent = true;
    d.haveNext = false;
    if (d.currentAt > t) break;  // t lies before the first frame
  }
  return d.haveCurrent;
}

int MovieFile::FrameAt(int64_t t, Frame& out, Size size, PixelOrder order) {
  Impl& d = *impl_;
  if (size.width <= 0 || size.height <= 0) size = d.facts.natural;
  if (size.width > kLongestSide || size.height > kLongestSide || size.width <= 0 || size.height <= 0) return -1;
  try {
    if (!d.facts.hasVideo || !d.DecodedAt(t)) return -1;
    out.Resize(size.width, size.height);
    out.order = order;
    out.index = d.currentAt;
    out.timeUs = d.currentAt * 1000000 / kMovieTimeScale;
    currentAt_ = d.currentAt;
    const bool made = d.converter.Convert(d.current.get(), size.width, size.height, out.pixels.data(), out.rowBytes,
                                          out.pixels.size(), order);
    return made ? 0 : -1;
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

int MovieFile::FrameInto(int64_t t, uint8_t* argb, int32_t rowBytes, size_t bytes, Size size, PixelOrder order) {
  Impl& d = *impl_;
  if (!argb || size.width <= 0 || size.height <= 0 || size.width > kLongestSide || size.height > kLongestSide ||
      rowBytes < size.width * 4 || bytes < size_t(rowBytes) * size_t(size.height))
    return -1;
  try {
    if (!d.facts.hasVideo || !d.DecodedAt(t)) return -1;
    currentAt_ = d.currentAt;
    return d.converter.Convert(d.current.get(), size.width, size.height, argb, rowBytes, bytes, order) ? 0 : -1;
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

int64_t MovieFile::Impl::NextFrameTime() {
  Impl& d = *this;
  if (!d.facts.hasVideo || !d.haveCurrent || d.Failed()) return -1;
  if (!d.haveNext && !d.videoEnded) {
    const int err = d.NextPicture(d.next.get());
    if (err == AVERROR_EOF) d.videoEnded = true;
    if (err < 0) return -1;  // the end, or unreadable from here
    d.nextAt = d.FrameTime(d.next.get());
    d.haveNext = true;
  }
  return d.haveNext ? d.nextAt : -1;
}

int MovieFile::Impl::FrameYuv420At(int64_t t, uint8_t* out, size_t bytes) {
  Impl& d = *this;
  if (!d.facts.hasVideo || !d.DecodedAt(t)) return -1;
  const AVFrame* f = d.current.get();
  const Size size{f->width, f->height};
  if (f->format != AV_PIX_FMT_YUV420P || size != d.facts.video.size || bytes < Yuv420Bytes(size)) return -1;
  for (int p = 0; p < 3; ++p)
    if (!f->data[p]) return -1;
  for (int p = 0; p < 3; ++p) {
    const int32_t w = p == 0 ? f->width : (f->width + 1) / 2, h = p == 0 ? f->height : (f->height + 1) / 2;
    for (int32_t y = 0; y < h; ++y, out += w)
      std::memcpy(out, f->data[p] + ptrdiff_t(y) * f->linesize[p], size_t(w));
  }
  return 0;
}

int MovieFile::Impl::SeekSound(int64_t t) {
  Impl& d = *this;
  if (d.Failed() || !d.OpenSound()) return -1;
  if (t < 0) t = 0;
  AVStream* st = d.soundReader.Stream();
  OpenBudget::Grant(WorkSide::kSound, SoundSeconds());
  d.soundReader.Seek(d.From600(st, t));
  d.soundPlaced = true;
  d.resampler.reset();
  d.pending.clear();
  d.soundEnded = false;
  d.target = av_rescale(t, d.facts.soundRate, kMovieTimeScale);
  return 0;
}

int MovieFile::Impl::ReadSound(size_t frames, std::vector<uint8_t>& out) {
  Impl& d = *this;
  if (d.Failed() || !d.OpenSound()) return -1;
  const size_t align = size_t(d.facts.soundChannels) * 2;
  const size_t wanted = frames * align;
  AVStream* st = d.soundReader.Stream();
  if (!d.soundPlaced) {
    // The other side has read on meanwhile: the sound from its start, as it is stored.
    OpenBudget::Grant(WorkSide::kSound, SoundSeconds());
    d.soundReader.Seek(StartOf(st));
    d.soundPlaced = true;
  }
  while (d.pending.size() < wanted && !d.soundEnded) {
    OpenBudget::Grant(WorkSide::kSound, SoundSeconds());
    int err = d.soundReader.Next(d.soundFrame.get());
    if (err == AVERROR_EOF) {
      d.soundEnded = true;
      break;
    }
    if (err < 0) {
      d.Fail(err, d.soundReader);
      return -1;
    }
    AVFrame* f = d.soundFrame.get();
    if (!d.resampler) {
      SwrContext* swr = nullptr;
      AVChannelLayout layout;
      av_channel_layout_default(&layout, d.facts.soundChannels);
      int e = swr_alloc_set_opts2(&swr, &layout, AV_SAMPLE_FMT_S16, int(d.facts.soundRate), &f->ch_layout,
                                  AVSampleFormat(f->format), f->sample_rate, 0, nullptr);
      av_channel_layout_uninit(&layout);
      if (e < 0 || swr_init(swr) < 0) {
        swr_free(&swr);
        return -1;
      }
      d.resampler.reset(swr);
    }
    int room = swr_get_out_samples(d.resampler.get(), f->nb_samples);
    size_t at = d.pending.size();
    d.pending.resize(at + size_t(std::max(room, 0)) * align);
    uint8_t* dst[1] = {d.pending.data() + at};
    int got = swr_convert(d.resampler.get(), dst, room, const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
    int64_t ts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
    av_frame_unref(f);
    if (got < 0) return -1;
    d.pending.resize(at + size_t(got) * align);
    if (d.target >= 0) {
      // After a seek: drop what lies before the wanted sample.
      int64_t first = ts == AV_NOPTS_VALUE
                          ? d.target
                          : av_rescale_q(Difference(ts, StartOf(st)), st->time_base, {1, int(d.facts.soundRate)});
      int64_t drop = std::clamp<int64_t>(Difference(d.target, first), 0, got);
      d.pending.erase(d.pending.begin() + ptrdiff_t(at), d.pending.begin() + ptrdiff_t(at + size_t(drop) * align));
      if (drop < got) d.target = -1;
      else d.target = std::max<int64_t>(d.target, Sum(first, got));
    }
  }
  size_t take = std::min(wanted, d.pending.size()) / align * align;
  out.insert(out.end(), d.pending.begin(), d.pending.begin() + ptrdiff_t(take));
  d.pending.erase(d.pending.begin(), d.pending.begin() + ptrdiff_t(take));
  return int(take / align);
}

// What a file claims ends a read with a failure, never the program.
int64_t MovieFile::NextFrameTime() {
  try {
    return impl_->NextFrameTime();
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

int MovieFile::FrameYuv420At(int64_t t, uint8_t* out, size_t bytes) {
  try {
    const int made = impl_->FrameYuv420At(t, out, bytes);
    if (made == 0) currentAt_ = impl_->currentAt;
    return made;
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

int MovieFile::SeekSound(int64_t t) {
  try {
    return impl_->SeekSound(t);
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

int MovieFile::ReadSound(size_t frames, std::vector<uint8_t>& out) {
  try {
    return impl_->ReadSound(frames, out);
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

}  // namespace media
