/*
 * Copies a movie, read from the first `length` bytes of one descriptor, into a plain mov written
 * to another, through FFmpeg's demuxer and muxer. Each side has its own Span, a position and limit
 * over its descriptor. FFmpeg's I/O callbacks read, write and seek through the Span with pread and
 * pwrite, so the descriptors' own offsets do not move. The copy keeps the first picture track and
 * every sound track, holds each packet until the next one of its track to give it a length, and
 * reports progress through a process-wide hook.
 */
#include "media/PlainMovie.h"

#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <vector>

#include "FFmpeg.h"
#include "PlainMovieSteps.h"

namespace media {
namespace {

// Large enough that the copy goes at the disk's pace, not the calls'.
constexpr int kBufferBytes = 1 << 20;

// A window on a descriptor: reads stop at length, and writes grow it.
struct Span {
  int fd = -1;
  int64_t length = 0;  // what may be read; the rest is not the movie
  int64_t at = 0;
};

// Reads at most what is left before length and retries on EINTR; a span already used up, or a read
// of 0 bytes, is end of file.
int ReadSpan(void* opaque, uint8_t* buffer, int size) {
  auto* s = static_cast<Span*>(opaque);
  const int64_t left = s->length - s->at;
  if (left <= 0) return AVERROR_EOF;
  for (;;) {
    const ssize_t n = ::pread(s->fd, buffer, size_t(std::min<int64_t>(size, left)), off_t(s->at));
    if (n > 0) {
      s->at += n;
      return int(n);
    }
    if (n == 0) return AVERROR_EOF;
    if (errno != EINTR) return AVERROR(errno);
  }
}

// Writes the whole buffer, retrying partial writes and EINTR; a write of 0 bytes is reported as
// EIO.
int WriteSpan(void* opaque, uint8_t* buffer, int size) {
  auto* s = static_cast<Span*>(opaque);
  int done = 0;
  while (done < size) {
    const ssize_t n = ::pwrite(s->fd, buffer + done, size_t(size - done), off_t(s->at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? AVERROR(errno) : AVERROR(EIO);
    done += int(n);
    s->at += n;
  }
  // length keeps the furthest byte written, which later sets the output file's size.
  if (s->at > s->length) s->length = s->at;
  return size;
}

int64_t SeekSpan(void* opaque, int64_t offset, int whence) {
  auto* s = static_cast<Span*>(opaque);
  whence &= ~AVSEEK_FORCE;
  // AVSEEK_SIZE asks for the size: the readable length for input, and the bytes written so far for
  // output.
  if (whence == AVSEEK_SIZE) return s->length;
  const int64_t to = whence == SEEK_SET ? offset : whence == SEEK_CUR ? s->at + offset
                                                 : whence == SEEK_END ? s->length + offset : -1;
  // An unknown whence or a position before 0 is refused; positions past length are allowed.
  if (to < 0) return AVERROR(EINVAL);
  s->at = to;
  return to;
}

// Nothing named inside the movie (a reference to another file) is opened.
int RefuseOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

struct IoFree {
  // Frees pb->buffer, the context's current buffer, and then the context.
  void operator()(AVIOContext* pb) const {
    if (!pb) return;
    av_freep(&pb->buffer);
    avio_context_free(&pb);
  }
};
using IoPtr = std::unique_ptr<AVIOContext, IoFree>;

IoPtr MakeIo(Span* span, bool write) {
  auto* buffer = static_cast<uint8_t*>(av_malloc(kBufferBytes));
  if (!buffer) return nullptr;
  AVIOContext* pb = avio_alloc_context(buffer, kBufferBytes, write ? 1 : 0, span, write ? nullptr : &ReadSpan,
                                       write ? &WriteSpan : nullptr, &SeekSpan);
  // The buffer is freed here only when no context took it.
  if (!pb) av_free(buffer);
  return IoPtr(pb);
}

std::mutex g_hookLock;
std::function<void(PlainMovieStep)> g_hook;

}  // namespace

void SetPlainMovieStepHook(std::function<void(PlainMovieStep)> hook) {
  std::lock_guard lock(g_hookLock);
  g_hook = std::move(hook);
}

// The hook is copied under the lock and called outside it, so a hook may set the hook itself
// without a deadlock.
void PlainMovieStepReached(PlainMovieStep step) {
  std::function<void(PlainMovieStep)> hook;
  {
    std::lock_guard lock(g_hookLock);
    hook = g_hook;
  }
  if (hook) hook(step);
}

// Returns 0, or a negative FFmpeg error together with a line in `error`.
int CopyAsPlainMovie(int from, int64_t length, int to, std::string* error) {
  ff::RegisterDevices();
  auto fail = [error](const char* what, int err) {
    if (error) *error = std::string(what) + ": " + ff::ErrorText(err);
    return err;
  };
  // The output starts empty at 0, and its length grows as it is written.
  Span in{from, length, 0}, out{to, 0, 0};
  IoPtr inIo = MakeIo(&in, false), outIo = MakeIo(&out, true);
  if (!inIo || !outIo) return fail("memory", AVERROR(ENOMEM));

  AVFormatContext* input = avformat_alloc_context();
  if (!input) return fail("memory", AVERROR(ENOMEM));
  input->pb = inIo.get();
  input->io_open = &RefuseOpen;
  // RefuseOpen keeps the demuxer from opening any other file the movie refers to.
  int err = avformat_open_input(&input, nullptr, av_find_input_format("mov"), nullptr);
  if (err < 0) return fail("reading", err);  // the context is freed on failure
  struct InputClose {
    void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
  };
  std::unique_ptr<AVFormatContext, InputClose> inputOwner(input);
  if ((err = avformat_find_stream_info(input, nullptr)) < 0) return fail("reading", err);

  AVFormatContext* output = nullptr;
  if ((err = avformat_alloc_output_context2(&output, nullptr, "mov", nullptr)) < 0 || !output)
    return fail("no mov muxer", err < 0 ? err : AVERROR_MUXER_NOT_FOUND);
  struct OutputFree {
    void operator()(AVFormatContext* f) const { avformat_free_context(f); }
  };
  std::unique_ptr<AVFormatContext, OutputFree> outputOwner(output);
  output->pb = outIo.get();

  // Picture and sound tracks, as they are; anything else is not ours.
  std::vector<int> map(input->nb_streams, -1);
  AVDictionary* options = nullptr;
  bool picture = false;
  for (unsigned i = 0; i < input->nb_streams; ++i) {
    const AVStream* s = input->streams[i];
    const AVMediaType type = s->codecpar->codec_type;
    if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO) continue;
    // Only the first picture track is kept; any later one is dropped.
    if (type == AVMEDIA_TYPE_VIDEO && picture) continue;
    AVStream* o = avformat_new_stream(output, nullptr);
    if (!o || avcodec_parameters_copy(o->codecpar, s->codecpar) < 0) return fail("memory", AVERROR(ENOMEM));
    o->time_base = s->time_base;
    o->avg_frame_rate = s->avg_frame_rate;
    o->disposition = s->disposition;
    av_dict_copy(&o->metadata, s->metadata, 0);
    if (type == AVMEDIA_TYPE_VIDEO) {
      picture = true;
      // The picture track keeps its time scale (600 for ours).
      if (s->time_base.num == 1 && s->time_base.den > 0)
        av_dict_set_int(&options, "video_track_timescale", s->time_base.den, 0);
    }
    // map holds each input stream's output index, or -1 for a dropped stream.
    map[i] = o->index;
  }
  if (!picture) {
    av_dict_free(&options);
    return fail("no picture track", AVERROR_INVALIDDATA);
  }
  // options carry the picture time scale to the mov muxer.
  err = avformat_write_header(output, &options);
  av_dict_free(&options);
  if (err < 0) return fail("writing", err);

  // A packet read from fragments does not know how long it lasts (the
  // demuxer gives its pictures 1): each waits for the next one of its track,
  // and the last lasts to the end of its track.
  std::vector<ff::PacketPtr> held(input->nb_streams);
  // Writes stream `index`'s held packet, lasting until `until` when that is later than its dts,
  // converted to the output time base.
  auto put = [&](unsigned index, int64_t until) {
    AVPacket* p = held[index].get();
    if (until != AV_NOPTS_VALUE && p->dts != AV_NOPTS_VALUE && until > p->dts) p->duration = until - p->dts;
    AVStream* o = output->streams[map[index]];
    av_packet_rescale_ts(p, input->streams[index]->time_base, o->time_base);
    p->stream_index = o->index;
    // The input position means nothing in the output file.
    p->pos = -1;
    const int e = av_interleaved_write_frame(output, p);
    held[index].reset();
    return e;
  };
  bool halfway = false;
  for (;;) {
    ff::PacketPtr packet(av_packet_alloc());
    if (!packet) return fail("memory", AVERROR(ENOMEM));
    err = av_read_frame(input, packet.get());
    if (err == AVERROR_EOF) break;
    if (err < 0) return fail("reading", err);
    const int index = packet->stream_index;
    // Packets of dropped streams are skipped.
    if (index < 0 || index >= int(map.size()) || map[index] < 0) continue;
    if (held[index] && (err = put(unsigned(index), packet->dts)) < 0) return fail("writing", err);
    held[index] = std::move(packet);
    // Step kCopying fires once, when half the input has been read.
    if (!halfway && in.at * 2 >= length) {
      halfway = true;
      PlainMovieStepReached(PlainMovieStep::kCopying);
    }
  }
  for (unsigned i = 0; i < held.size(); ++i) {
    if (!held[i]) continue;
    const AVStream* s = input->streams[i];
    // A track's last packet lasts to its start plus its duration; with no known duration it keeps
    // its own.
    const int64_t start = s->start_time != AV_NOPTS_VALUE ? s->start_time : 0;
    if ((err = put(i, s->duration > 0 ? start + s->duration : AV_NOPTS_VALUE)) < 0) return fail("writing", err);
  }
  if ((err = av_write_trailer(output)) < 0) return fail("writing the index", err);
  // Flushing first lets any write error show in pb->error before the file is truncated.
  avio_flush(output->pb);
  if (output->pb->error < 0) return fail("writing", output->pb->error);
  // Whatever was in `to` past the movie is not part of it.
  if (::ftruncate(to, off_t(out.length)) != 0) return fail("writing", AVERROR(errno));
  return 0;
}

}  // namespace media
