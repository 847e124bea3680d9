#include "Demuxer.h"

#include <algorithm>
#include <cstring>

#include "FileInput.h"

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

bool EachStreamByItsOwnIndex(const AVInputFormat* format) {
  if (!format || !format->name) return false;
  return std::strncmp(format->name, "mov", 3) == 0 || std::strcmp(format->name, "avi") == 0;
}

}  // namespace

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

int Demuxer::Open(const std::string& path, const std::atomic<bool>* stop) {
  Close();
  std::lock_guard read(readLock_);
  int err = OpenFileInput(path, &fmt_, stop);
  if (err < 0) return err;
  if ((err = avformat_find_stream_info(fmt_, nullptr)) < 0) {
    CloseFileInput(&fmt_);
    return err;
  }
  for (unsigned i = 0; i < fmt_->nb_streams; ++i) fmt_->streams[i]->discard = AVDISCARD_ALL;
  std::lock_guard queues(queueLock_);
  lanes_.assign(fmt_->nb_streams, Lane{});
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
  if (index < 0 || size_t(index) >= lanes_.size() || !lanes_[size_t(index)].taken || lanes_[size_t(index)].lost) {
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
  {
    std::lock_guard queues(queueLock_);
    if (size_t(stream) >= lanes_.size()) return AVERROR(EINVAL);
    Lane& lane = lanes_[size_t(stream)];
    if (!lane.queue.empty()) {
      pop(lane);
      return 0;
    }
  }
  std::lock_guard read(readLock_);
  if (!fmt_) return AVERROR(EINVAL);
  for (;;) {
    bool lost = false;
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
    }
    if (lost) {
      // Back to the last packet handed out, or to where its reader last
      // asked for, or to the start.
      const AVStream* st = fmt_->streams[stream];
      int64_t at = back.set && back.ts != AV_NOPTS_VALUE ? back.ts : from;
      if (at == AV_NOPTS_VALUE) at = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
      const int err = Reposition(stream, at, true);
      if (err < 0) return err;
      continue;
    }
    const int err = av_read_frame(fmt_, packet_.get());
    if (err < 0) return err;
    std::lock_guard queues(queueLock_);
    Route(packet_.get());
  }
}

int64_t Demuxer::NoLaterThanOthers(int stream, int64_t timestamp) {
  const AVRational base = fmt_->streams[stream]->time_base;
  for (size_t i = 0; i < lanes_.size(); ++i) {
    const Lane& other = lanes_[i];
    if (int(i) == stream || !other.taken || other.lost || !other.held.set || other.held.ts == AV_NOPTS_VALUE) continue;
    const AVRational theirs = fmt_->streams[i]->time_base;
    const int64_t held = av_rescale_q(other.held.ts, theirs, base) - av_rescale_q(slackUs_, AV_TIME_BASE_Q, base);
    timestamp = std::min(timestamp, held);
  }
  return timestamp;
}

int Demuxer::SeekNear(int stream, int64_t timestamp) {
  int err = av_seek_frame(fmt_, stream, timestamp, AVSEEK_FLAG_BACKWARD);
  if (err < 0) err = av_seek_frame(fmt_, stream, timestamp, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
  return err;
}

int Demuxer::Reposition(int stream, int64_t timestamp, bool keep) {
  int64_t at;
  {
    std::lock_guard queues(queueLock_);
    at = NoLaterThanOthers(stream, timestamp);
  }
  const int err = SeekNear(stream, at);
  std::lock_guard queues(queueLock_);
  for (size_t i = 0; i < lanes_.size(); ++i) {
    Lane& lane = lanes_[i];
    if (!lane.taken) continue;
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

int Demuxer::Seek(int stream, int64_t timestamp) {
  std::lock_guard read(readLock_);
  if (!fmt_ || stream < 0 || unsigned(stream) >= fmt_->nb_streams) return AVERROR(EINVAL);
  {
    std::lock_guard queues(queueLock_);
    lanes_[size_t(stream)].from = timestamp;
  }
  // Transport streams seek by decoding time to any packet, not to a key
  // frame: fed from there, a decoder shows nothing until the next key frame,
  // and MPEG-2 nothing at all when that was the only one (its sequence
  // header comes with it). Step back until the stream's first packet is a
  // key frame; the other streams' packets read meanwhile go to their queues.
  const AVStream* st = fmt_->streams[stream];
  const int64_t second = std::max<int64_t>(1, av_rescale_q(1, AVRational{1, 1}, st->time_base));
  int64_t at = timestamp;
  int64_t step = second / 2 + 1;
  for (int tries = 0; tries < 6; ++tries) {
    int err = Reposition(stream, at, false);
    if (err < 0) return tries == 0 ? err : Reposition(stream, timestamp, false);
    while ((err = av_read_frame(fmt_, packet_.get())) >= 0 && packet_->stream_index != stream) {
      std::lock_guard queues(queueLock_);
      Route(packet_.get());
    }
    if (err < 0) return Reposition(stream, timestamp, false);  // the end: nothing to feed from here
    if (packet_->flags & AV_PKT_FLAG_KEY) {
      std::lock_guard queues(queueLock_);
      Route(packet_.get());
      return 0;
    }
    av_packet_unref(packet_.get());
    at = at > INT64_MIN + step ? at - step : INT64_MIN;
    step = step > INT64_MAX / 2 ? step : step * 2;
  }
  // No key frame found near: where the container put us is all there is.
  return Reposition(stream, timestamp, false);
}

}  // namespace media
