#include "InputReader.h"

#include <algorithm>

#include "FileInput.h"

namespace media {

InputReader::InputReader() : packet_(av_packet_alloc()) {}

InputReader::~InputReader() { Close(); }

int InputReader::InterruptCallback(void* self) {
  return static_cast<InputReader*>(self)->interrupted_.load() ? 1 : 0;
}

int InputReader::Open(const char* format, const std::string& url, AVDictionary** options,
                      AVMediaType type) {
  Close();
  interrupted_ = false;  // a new read after an earlier stop
  ff::RegisterDevices();
  AVDictionary* none = nullptr;
  if (!options) options = &none;
  const AVInputFormat* input = nullptr;
  if (format && !(input = av_find_input_format(format))) {
    av_dict_free(options);
    return AVERROR_DEMUXER_NOT_FOUND;
  }
  fmt_ = avformat_alloc_context();
  if (!fmt_) return AVERROR(ENOMEM);
  fmt_->interrupt_callback = {&InputReader::InterruptCallback, this};
  int err = avformat_open_input(&fmt_, url.c_str(), input, options);
  av_dict_free(options);
  if (err < 0) {
    fmt_ = nullptr;  // freed by avformat_open_input
    return err;
  }
  return OpenStream(type);
}

int InputReader::OpenFile(const std::string& path, AVMediaType type) {
  Close();
  interrupted_ = false;
  const int err = OpenFileInput(path, &fmt_, &interrupted_);
  if (err < 0) return err;
  ownIo_ = true;
  return OpenStream(type);
}

int InputReader::OpenStream(AVMediaType type) {
  int err = avformat_find_stream_info(fmt_, nullptr);
  if (err < 0) return err;
  const AVCodec* codec = nullptr;
  int index = av_find_best_stream(fmt_, type, -1, -1, &codec, 0);
  if (index < 0) return index;
  stream_ = fmt_->streams[index];
  for (unsigned i = 0; i < fmt_->nb_streams; ++i)
    if (int(i) != index) fmt_->streams[i]->discard = AVDISCARD_ALL;
  dec_.reset(avcodec_alloc_context3(codec));
  if (!dec_) return AVERROR(ENOMEM);
  if ((err = avcodec_parameters_to_context(dec_.get(), stream_->codecpar)) < 0) return err;
  dec_->pkt_timebase = stream_->time_base;
  if (threads_ > 1) {
    dec_->thread_count = threads_;
    if (!frameThreads_) dec_->thread_type = FF_THREAD_SLICE;
#if defined(__SANITIZE_THREAD__)
    // Frame threads hand each picture over through atomics inside the
    // library, which ThreadSanitizer cannot see; slice threads hand theirs
    // over under mutexes it follows. Its builds decode with those alone.
    dec_->thread_type = FF_THREAD_SLICE;
#endif
  }
  return avcodec_open2(dec_.get(), codec, nullptr);
}

void InputReader::Close() {
  dec_.reset();
  if (ownIo_) CloseFileInput(&fmt_);
  else if (fmt_) avformat_close_input(&fmt_);
  ownIo_ = false;
  stream_ = nullptr;
  draining_ = false;
}

int InputReader::SeekNear(int64_t timestamp) {
  int err = av_seek_frame(fmt_, stream_->index, timestamp, AVSEEK_FLAG_BACKWARD);
  if (err < 0) err = av_seek_frame(fmt_, stream_->index, timestamp, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
  return err;
}

int InputReader::Seek(int64_t timestamp) {
  if (!fmt_ || !dec_) return AVERROR(EINVAL);
  avcodec_flush_buffers(dec_.get());
  draining_ = false;
  // Transport streams seek by decoding time to any packet, not to a key
  // frame: fed from there, a decoder shows nothing until the next key frame,
  // and MPEG-2 nothing at all when that was the only one (its sequence
  // header comes with it). Step back until the stream's first packet is a
  // key frame; the packet read to see it goes to the decoder.
  const int64_t second = std::max<int64_t>(1, av_rescale_q(1, AVRational{1, 1}, stream_->time_base));
  int64_t at = timestamp;
  int64_t step = second / 2 + 1;
  for (int tries = 0; tries < 6; ++tries) {
    int err = SeekNear(at);
    if (err < 0) return tries == 0 ? err : SeekNear(timestamp);
    while ((err = av_read_frame(fmt_, packet_.get())) >= 0 && packet_->stream_index != stream_->index)
      av_packet_unref(packet_.get());
    if (err < 0) return SeekNear(timestamp);  // the end: nothing to feed from here
    if (packet_->flags & AV_PKT_FLAG_KEY) {
      avcodec_send_packet(dec_.get(), packet_.get());  // a damaged one is skipped, as in Next
      av_packet_unref(packet_.get());
      return 0;
    }
    av_packet_unref(packet_.get());
    at -= step;
    step *= 2;
  }
  // No key frame found near: where the container put us is all there is.
  return SeekNear(timestamp);
}

int InputReader::Next(AVFrame* frame) {
  if (!fmt_ || !dec_) return AVERROR(EINVAL);
  for (;;) {
    int err = avcodec_receive_frame(dec_.get(), frame);
    if (err != AVERROR(EAGAIN)) return err;  // a frame, the end, or a failure
    if (draining_) return AVERROR_EOF;
    err = av_read_frame(fmt_, packet_.get());
    if (err == AVERROR(EAGAIN)) return err;
    if (err == AVERROR_EOF) {
      draining_ = true;
      avcodec_send_packet(dec_.get(), nullptr);
      continue;
    }
    if (err < 0) return err;
    if (packet_->stream_index == stream_->index) {
      err = avcodec_send_packet(dec_.get(), packet_.get());
      av_packet_unref(packet_.get());
      // A damaged packet is skipped; the next one may decode.
      if (err < 0 && err != AVERROR(EAGAIN) && err != AVERROR_INVALIDDATA) return err;
    } else {
      av_packet_unref(packet_.get());
    }
  }
}

}  // namespace media
