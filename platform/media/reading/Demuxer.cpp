#include "reading/Demuxer.h"

#include <algorithm>
#include <cstring>

#include "reading/FileInput.h"
#include "reading/OpenBudget.h"

namespace media {

namespace {

// What one reader may lag behind the other in packets held for it: seconds
// of any movie we play, where the two are read in step, and bounded where
// they are not (a reader that went quiet, or a file with the sound far from
// its pictures).
constexpr size_t kMostQueuedBytes = size_t(64) << 20;
constexpr size_t kMostQueuedPackets = 1 << 16;
// A container that seeks by the place in the file brings every stream's
// packets from there, and a stream may be stored somewhat ahead of another:
// taking the file back this much before what another reader holds loses it
// nothing. QuickTime, MP4 and AVI put each stream at its own time.
constexpr int64_t kSlackUs = 500000;
// A reader this far from where another is going: it seeks by itself (the
// pictures' reader seeks past two seconds), or reads on its own.
constexpr int64_t kFarUs = 2500000;

bool EachStreamByItsOwnIndex(const AVInputFormat* format) {
  if (!format || !format->name) return false;
  return std::strncmp(format->name, "mov", 3) == 0 || std::strcmp(format->name, "avi") == 0;
}

}  // namespace

Demuxer::Own::~Own() {
  av_packet_free(&found);
  CloseFileInput(&fmt);
}

Demuxer::Demuxer() : packet_(av_packet_alloc()) {}

Demuxer::~Demuxer() { Close(); }

Demuxer::Mark Demuxer::MarkOf(const AVPacket* packet) {
  return Mark{true, packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts, packet->pos};
}

bool Demuxer::AtOrBefore(const Mark& packet, const Mark& mark) {
  if (!mark.set) return false;
  if (packet.ts != AV_NOPTS_VALUE && mark.ts != AV_NOPTS_VALUE) {
    if (packet.ts != mark.ts) return packet.ts < mark.ts;
    return packet.pos < 0 || mark.pos < 0 || packet.pos <= mark.pos;
  }
  if (packet.pos >= 0 && mark.pos >= 0) return packet.pos <= mark.pos;
  return false;  // nothing tells: taken as new
}

int Demuxer::Open(int fd, const FileStamp& stamp, const std::string& path, bool tablesChecked,
                  const std::atomic<bool>* stop) {
  Close();
  std::lock_guard read(readLock_);
  int err = OpenFileInput(fd, stamp, path, tablesChecked, stop, &fmt_);
  if (err < 0) return err;
  // In the reading process, the bound follows the pictures' size as soon as
  // the header tells it, and again once the streams were probed. The probe
  // may decode a picture of each stream: none larger than its stream says.
  std::vector<AVDictionary*> probing(fmt_->nb_streams, nullptr);
  for (unsigned i = 0; i < fmt_->nb_streams; ++i) {
    const AVStream* st = fmt_->streams[i];
    const AVCodecParameters* par = st->codecpar;
    if (par->codec_type != AVMEDIA_TYPE_VIDEO) continue;
    // A sound file's cover is never shown: not decoded at all, whatever
    // its size.
    const int64_t most = st->disposition & AV_DISPOSITION_ATTACHED_PIC
                             ? 1
                             : PictureBoundOf(par->width, par->height).DecoderPixels();
    av_dict_set_int(&probing[i], "max_pixels", most, 0);
  }
  if (!OpenBudget::StreamsKnown(fmt_)) err = kOverBudget;
  else if ((err = avformat_find_stream_info(fmt_, probing.data())) >= 0 && !OpenBudget::StreamsKnown(fmt_))
    err = kOverBudget;
  for (AVDictionary*& options : probing) av_dict_free(&options);
  if (err < 0) {
    CloseFileInput(&fmt_);
    return err;
  }
  for (unsigned i = 0; i < fmt_->nb_streams; ++i) fmt_->streams[i]->discard = AVDISCARD_ALL;
  std::lock_guard queues(queueLock_);
  lanes_.clear();
  lanes_.resize(fmt_->nb_streams);
  slackUs_ = EachStreamByItsOwnIndex(fmt_->iformat) ? 0 : kSlackUs;
  return 0;
}

void Demuxer::Close() {
  std::lock_guard read(readLock_);
  {
    std::lock_guard queues(queueLock_);
    for (Lane& lane : lanes_) Drop(lane);
    lanes_.clear();
  }
  CloseFileInput(&fmt_);
}

void Demuxer::Take(int stream) {
  std::lock_guard read(readLock_);
  if (!fmt_ || stream < 0 || unsigned(stream) >= fmt_->nb_streams) return;
  fmt_->streams[stream]->discard = AVDISCARD_DEFAULT;
  std::lock_guard queues(queueLock_);
  lanes_[size_t(stream)].taken = true;
}

void Demuxer::Drop(Lane& lane) {
  for (AVPacket* p : lane.queue) av_packet_free(&p);
  lane.queue.clear();
  lane.bytes = 0;
}

void Demuxer::Route(AVPacket* packet) {
  const int index = packet->stream_index;
  if (index < 0 || size_t(index) >= lanes_.size() || !lanes_[size_t(index)].taken || lanes_[size_t(index)].lost ||
      lanes_[size_t(index)].own) {
    av_packet_unref(packet);
    return;
  }
  Lane& lane = lanes_[size_t(index)];
  const Mark mark = MarkOf(packet);
  if (lane.skipping) {
    if (AtOrBefore(mark, lane.held)) {
      av_packet_unref(packet);
      return;
    }
    lane.skipping = false;
  }
  if (lane.bytes + size_t(std::max(packet->size, 0)) > kMostQueuedBytes || lane.queue.size() >= kMostQueuedPackets) {
    // Its reader is far behind: it reads this stretch again when it asks.
    Drop(lane);
    lane.lost = true;
    lane.held = lane.handed;
    av_packet_unref(packet);
    return;
  }
  AVPacket* kept = av_packet_alloc();
  if (!kept) {
    av_packet_unref(packet);
    return;
  }
  av_packet_move_ref(kept, packet);
  lane.queue.push_back(kept);
  lane.bytes += size_t(std::max(kept->size, 0));
  lane.held = mark;
}

int Demuxer::Next(int stream, AVPacket* packet) {
  if (stream < 0) return AVERROR(EINVAL);
  auto pop = [&](Lane& lane) {
    AVPacket* front = lane.queue.front();
    lane.queue.pop_front();
    lane.bytes -= std::min(lane.bytes, size_t(std::max(front->size, 0)));
    lane.handed = MarkOf(front);
    av_packet_move_ref(packet, front);
    av_packet_free(&front);
  };
  Own* own = nullptr;
  {
    std::lock_guard queues(queueLock_);
    if (size_t(stream) >= lanes_.size()) return AVERROR(EINVAL);
    Lane& lane = lanes_[size_t(stream)];
    if (!lane.queue.empty()) {
      pop(lane);
      return 0;
    }
    own = lane.own.get();
  }
  if (own) return NextOwn(*own, stream, packet);
  std::lock_guard read(readLock_);
  if (!fmt_) return AVERROR(EINVAL);
  for (;;) {
    bool lost = false, far = false;
    Mark back;
    int64_t from = AV_NOPTS_VALUE;
    {
      std::lock_guard queues(queueLock_);
      Lane& lane = lanes_[size_t(stream)];
      if (!lane.queue.empty()) {  // read meanwhile by the other reader, or below
        pop(lane);
        return 0;
      }
      lost = lane.lost;
      back = lane.handed;
      from = lane.from;
      if (lost) {
        // Back to the last packet handed out, or to where its reader last
        // asked for, or to the start.
        const AVStream* st = fmt_->streams[stream];
        if (back.set && back.ts != AV_NOPTS_VALUE) from = back.ts;
        if (from == AV_NOPTS_VALUE) from = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
        far = OthersFarAhead(stream, from);
      }
    }
    if (lost && far) {
      const int err = Detach(stream);
      if (err < 0) return err;
      std::lock_guard queues(queueLock_);
      own = lanes_[size_t(stream)].own.get();
      break;
    }
    if (lost) {
      const int err = Reposition(stream, from, true);
      if (err < 0) return err;
      continue;
    }
    const int err = av_read_frame(fmt_, packet_.get());
    if (err < 0) return err;
    std::lock_guard queues(queueLock_);
    Route(packet_.get());
  }
  return NextOwn(*own, stream, packet);
}

int Demuxer::NextOwn(Own& own, int stream, AVPacket* packet) {
  if (own.found) {
    av_packet_move_ref(packet, own.found);
    av_packet_free(&own.found);
    own.handed = MarkOf(packet);
    return 0;
  }
  for (;;) {
    const int err = av_read_frame(own.fmt, packet);
    if (err < 0) return err;
    const Mark mark = MarkOf(packet);
    if (packet->stream_index != stream || (own.skipping && AtOrBefore(mark, own.handed))) {
      av_packet_unref(packet);
      continue;
    }
    own.skipping = false;
    own.handed = mark;
    return 0;
  }
}

bool Demuxer::OthersFarAhead(int stream, int64_t timestamp) {
  const AVRational base = fmt_->streams[stream]->time_base;
  const int64_t far = av_rescale_q(kFarUs, AV_TIME_BASE_Q, base);
  for (size_t i = 0; i < lanes_.size(); ++i) {
    const Lane& other = lanes_[i];
    if (int(i) == stream || !other.taken || other.lost || other.own || !other.held.set ||
        other.held.ts == AV_NOPTS_VALUE)
      continue;
    if (av_rescale_q(other.held.ts, fmt_->streams[i]->time_base, base) > timestamp + far) return true;
  }
  return false;
}

int Demuxer::Detach(int stream) {
  // A second open of the file: its headers read again, as the first's were.
  OpenBudget::GrantHere(OpenSeconds(avio_size(fmt_->pb)));
  auto own = std::make_unique<Own>();
  int err = OpenFileInputAgain(fmt_, &own->fmt);
  if (err < 0) return err;
  if ((err = avformat_find_stream_info(own->fmt, nullptr)) < 0) return err;
  const AVStream* mine = fmt_->streams[stream];
  if (unsigned(stream) >= own->fmt->nb_streams ||
      own->fmt->streams[stream]->codecpar->codec_type != mine->codecpar->codec_type)
    return AVERROR_STREAM_NOT_FOUND;
  for (unsigned i = 0; i < own->fmt->nb_streams; ++i)
    own->fmt->streams[i]->discard = int(i) == stream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
  int64_t at;
  {
    std::lock_guard queues(queueLock_);
    Lane& lane = lanes_[size_t(stream)];
    own->handed = lane.handed;
    at = lane.handed.set && lane.handed.ts != AV_NOPTS_VALUE ? lane.handed.ts : lane.from;
  }
  if (at == AV_NOPTS_VALUE) at = mine->start_time != AV_NOPTS_VALUE ? mine->start_time : 0;
  if ((err = SeekNear(own->fmt, stream, at)) < 0) return err;
  own->skipping = own->handed.set;
  fmt_->streams[stream]->discard = AVDISCARD_ALL;  // the shared demuxer no longer reads it
  std::lock_guard queues(queueLock_);
  Lane& lane = lanes_[size_t(stream)];
  Drop(lane);
  lane.lost = false;
  lane.own = std::move(own);
  return 0;
}

int64_t Demuxer::NoLaterThanOthers(int stream, int64_t timestamp, bool leaveFarBehind) {
  const AVRational base = fmt_->streams[stream]->time_base;
  const int64_t slack = av_rescale_q(slackUs_, AV_TIME_BASE_Q, base);
  const int64_t far = av_rescale_q(kFarUs, AV_TIME_BASE_Q, base);
  int64_t at = timestamp;
  for (size_t i = 0; i < lanes_.size(); ++i) {
    Lane& other = lanes_[i];
    if (int(i) == stream || !other.taken || other.lost || other.own || !other.held.set ||
        other.held.ts == AV_NOPTS_VALUE)
      continue;
    const int64_t held = av_rescale_q(other.held.ts, fmt_->streams[i]->time_base, base) - slack;
    if (leaveFarBehind && held < timestamp - far) {
      // It goes back by itself when it reads on (or seeks first, as a
      // player's pictures do): the file is not taken back for it.
      Drop(other);
      other.lost = true;
      other.held = other.handed;
      continue;
    }
    at = std::min(at, held);
  }
  return at;
}

int Demuxer::SeekNear(AVFormatContext* fmt, int stream, int64_t timestamp) {
  int err = av_seek_frame(fmt, stream, timestamp, AVSEEK_FLAG_BACKWARD);
  if (err < 0) err = av_seek_frame(fmt, stream, timestamp, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
  return err;
}

int Demuxer::Reposition(int stream, int64_t timestamp, bool keep) {
  int64_t at;
  {
    std::lock_guard queues(queueLock_);
    at = NoLaterThanOthers(stream, timestamp, !keep);
  }
  const int err = SeekNear(fmt_, stream, at);
  std::lock_guard queues(queueLock_);
  for (size_t i = 0; i < lanes_.size(); ++i) {
    Lane& lane = lanes_[i];
    if (!lane.taken || lane.own) continue;
    if (int(i) != stream) {
      // What it holds comes again: dropped. A lost one goes back by itself.
      lane.skipping = !lane.lost;
      continue;
    }
    Drop(lane);
    lane.lost = false;
    if (!keep) lane.handed = Mark{};  // its reader starts anew
    lane.held = lane.handed;
    lane.skipping = lane.handed.set;
  }
  return err;
}

int Demuxer::KeyFrameSearch(AVFormatContext* fmt, int stream, int64_t timestamp,
                            const std::function<int(int64_t)>& place, const std::function<void(AVPacket*)>& others,
                            const std::function<void(AVPacket*)>& found) {
  // Transport streams seek by decoding time to any packet, not to a key
  // frame: fed from there, a decoder shows nothing until the next key frame,
  // and MPEG-2 nothing at all when that was the only one (its sequence
  // header comes with it). Step back until the stream's first packet is a
  // key frame.
  const AVStream* st = fmt->streams[stream];
  const int64_t second = std::max<int64_t>(1, av_rescale_q(1, AVRational{1, 1}, st->time_base));
  int64_t at = timestamp;
  int64_t step = second / 2 + 1;
  AVPacket* packet = packet_.get();
  for (int tries = 0; tries < 6; ++tries) {
    int err = place(at);
    if (err < 0) return tries == 0 ? err : place(timestamp);
    while ((err = av_read_frame(fmt, packet)) >= 0 && packet->stream_index != stream) others(packet);
    if (err < 0) return place(timestamp);  // the end: nothing to feed from here
    if (packet->flags & AV_PKT_FLAG_KEY) {
      found(packet);
      return 0;
    }
    av_packet_unref(packet);
    at = at > INT64_MIN + step ? at - step : INT64_MIN;
    step = step > INT64_MAX / 2 ? step : step * 2;
  }
  // No key frame found near: where the container put us is all there is.
  return place(timestamp);
}

int Demuxer::Seek(int stream, int64_t timestamp) {
  std::lock_guard read(readLock_);
  if (!fmt_ || stream < 0 || unsigned(stream) >= fmt_->nb_streams) return AVERROR(EINVAL);
  Own* own = nullptr;
  {
    std::lock_guard queues(queueLock_);
    lanes_[size_t(stream)].from = timestamp;
    own = lanes_[size_t(stream)].own.get();
  }
  if (own) {
    // Its own demuxer: nobody else's packets to keep.
    return KeyFrameSearch(
        own->fmt, stream, timestamp,
        [&](int64_t at) {
          av_packet_free(&own->found);
          own->skipping = false;
          own->handed = Mark{};
          return SeekNear(own->fmt, stream, at);
        },
        [](AVPacket* p) { av_packet_unref(p); },
        [&](AVPacket* p) {
          own->found = av_packet_alloc();
          if (own->found) av_packet_move_ref(own->found, p);
          else av_packet_unref(p);
        });
  }
  // The other streams' packets read meanwhile go to their queues.
  auto route = [&](AVPacket* p) {
    std::lock_guard queues(queueLock_);
    Route(p);
  };
  return KeyFrameSearch(
      fmt_, stream, timestamp, [&](int64_t at) { return Reposition(stream, at, false); }, route, route);
}

}  // namespace media
