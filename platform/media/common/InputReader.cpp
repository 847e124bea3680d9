#include "common/InputReader.h"

#include "reading/Demuxer.h"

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
  return OpenStream(fmt_, type);
}

int InputReader::Open(Demuxer& demuxer, AVMediaType type) {
  Close();
  if (!demuxer.Format()) return AVERROR(EINVAL);
  demuxer_ = &demuxer;
  return OpenStream(demuxer.Format(), type);
}

void InputReader::Take() {
  if (demuxer_ && stream_) demuxer_->Take(stream_->index);
}

int InputReader::OpenStream(AVFormatContext* fmt, AVMediaType type) {
  int err = 0;
  if (!demuxer_ && (err = avformat_find_stream_info(fmt, nullptr)) < 0) return err;
  const AVCodec* codec = nullptr;
  int index = av_find_best_stream(fmt, type, -1, -1, &codec, 0);
  if (index < 0) return index;
  stream_ = fmt->streams[index];
  if (!demuxer_)
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
      if (int(i) != index) fmt->streams[i]->discard = AVDISCARD_ALL;
  dec_.reset(avcodec_alloc_context3(codec));
  if (!dec_) return AVERROR(ENOMEM);
  if ((err = avcodec_parameters_to_context(dec_.get(), stream_->codecpar)) < 0) return err;
  dec_->pkt_timebase = stream_->time_base;
  bound_.refused = false;
  if (bound_.most.width > 0 && bound_.most.height > 0) {
    // The decoder's own bound is on pixels, checked as it sets a size and
    // before each picture is allocated; ours on each side, at the
    // allocation, which also tells the refusal apart from damage.
    dec_->max_pixels = bound_.pixels;
    dec_->opaque = &bound_;
    dec_->get_buffer2 = &InputReader::GetBuffer;
  }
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

int InputReader::GetBuffer(AVCodecContext* c, AVFrame* frame, int flags) {
  auto* bound = static_cast<Bound*>(c->opaque);
  if (bound && (frame->width > bound->most.width || frame->height > bound->most.height ||
                int64_t(frame->width) * frame->height > bound->pixels)) {
    bound->refused = true;
    return AVERROR(EINVAL);
  }
  return avcodec_default_get_buffer2(c, frame, flags);
}

void InputReader::Close() {
  dec_.reset();
  if (fmt_) avformat_close_input(&fmt_);
  demuxer_ = nullptr;
  stream_ = nullptr;
  draining_ = false;
}

int InputReader::Seek(int64_t timestamp) {
  if (!demuxer_ || !dec_) return AVERROR(EINVAL);
  avcodec_flush_buffers(dec_.get());
  draining_ = false;
  return demuxer_->Seek(stream_->index, timestamp);
}

int InputReader::ReadPacket() {
  if (demuxer_) return demuxer_->Next(stream_->index, packet_.get());
  for (;;) {
    const int err = av_read_frame(fmt_, packet_.get());
    if (err < 0 || packet_->stream_index == stream_->index) return err;
    av_packet_unref(packet_.get());
  }
}

int InputReader::Next(AVFrame* frame) {
  if (!dec_) return AVERROR(EINVAL);
  const int err = Decode(frame);
  // A decoder with a bound answers a picture past it so (its own check, or
  // ours at the allocation).
  if (err == AVERROR(EINVAL) && bound_.most.width > 0) bound_.refused = true;
  return err;
}

int InputReader::Decode(AVFrame* frame) {
  for (;;) {
    int err = avcodec_receive_frame(dec_.get(), frame);
    if (err != AVERROR(EAGAIN)) return err;  // a frame, the end, or a failure
    if (draining_) return AVERROR_EOF;
    err = ReadPacket();
    if (err == AVERROR(EAGAIN)) return err;
    if (err == AVERROR_EOF) {
      draining_ = true;
      avcodec_send_packet(dec_.get(), nullptr);
      continue;
    }
    if (err < 0) return err;
    err = avcodec_send_packet(dec_.get(), packet_.get());
    av_packet_unref(packet_.get());
    // A damaged packet is skipped; the next one may decode.
    if (err < 0 && err != AVERROR(EAGAIN) && err != AVERROR_INVALIDDATA) return err;
  }
}

}  // namespace media
