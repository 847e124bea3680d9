// Recording: each picture goes into the capture source for the frame slots
// from its own moment to the next picture's, the sound blocks follow as
// they arrive, and the exporter's threads write both.
#include <algorithm>
#include <vector>

#include "CORVExport.h"
#include "CaptureManage.h"
#include "CaptureSource.h"
#include "MovCodecTable.h"
#include "ORVTrace.h"
#include "media/Frame.h"
#include "media/Movie.h"
#include "media/Reading.h"
#include "media/SoundCapture.h"
#include "os/Offscreen.h"
#include "qel/QelTimer.h"
#include "qel/QelWideText.h"

namespace {

constexpr uint32_t kSowt = 0x736F7774;  // 'sowt'

tWAVEFORMATEX PcmFormat(uint32_t rate, uint16_t channels, uint16_t bits) {
  tWAVEFORMATEX f;
  f.wFormatTag = 1;
  f.nChannels = channels;
  f.nSamplesPerSec = rate;
  f.nBlockAlign = uint16_t((uint32_t(channels) * bits) >> 3);
  f.nAvgBytesPerSec = rate * f.nBlockAlign;
  f.wBitsPerSample = bits;
  f.cbSize = 0;
  return f;
}

}  // namespace

uint64_t CCaptureManage::FrameSlotAt(int64_t sinceStartUs, uint32_t frameRate) {
  if (sinceStartUs <= 0) return 0;
  return (uint64_t(sinceStartUs) * frameRate + 999999u) / 1000000u;
}

int64_t CCaptureManage::SamplesBeforeStart(int64_t sinceStartUs, uint32_t sampleRate) {
  const int64_t scaled = -sinceStartUs * int64_t(sampleRate);
  // Rounded to the nearest sample, either way.
  return scaled >= 0 ? (scaled + 500000) / 1000000 : -((-scaled + 500000) / 1000000);
}

int32_t CCaptureManage::StartRecord(const std::u16string& path) {
  if (m_bRecording) return -1;
  m_writeFailed = false;
  m_keptAsWritten = false;
  m_outOfRoom = false;
  if (!m_bFrameSeen || !m_pVideo || !m_preview || path.empty()) return -1;
  ReleaseRecorder();
  m_pSource = new CCaptureSource();
  m_pSource->AddRef();
  m_pSource->SetBeUseBuffer(1, 5);
  // Sound whenever the microphone runs, also when it has not delivered yet
  // (a record command at once after the start): its first sound then comes
  // after silence from the first frame on.
  m_bRecordSound = (m_channels & kSound) && m_pSound && !m_bSoundLost && (m_bSoundSeen || m_pSound->Running());
  m_pSource->SetBeAudio(m_bRecordSound ? 1 : 0);

  m_soundRate = 0, m_soundChannels = 0, m_soundBits = 16;
  if (m_pSound) {
    const media::SoundFormat f = m_pSound->Format();
    m_soundRate = f.sampleRate;
    m_soundChannels = f.channels;
    m_soundBits = f.bitsPerSample;
  }
  tagORVParameters p;
  // The size frames really arrive at is the movie's size.
  p.width = uint32_t(m_preview->width);
  p.height = uint32_t(m_preview->height);
  GetMovVideoCodecName(m_codec, p.videoCompressor);
  GetMovAudioCodecName(kSowt, p.audioCompressor);
  p.frameRate = double(m_frameRate);
  p.quality = uint32_t(m_quality);
  p.reserved = int32_t(m_soundRate);
  // No channels: no sound track.
  p.soundFormat = m_bRecordSound ? PcmFormat(m_soundRate, m_soundChannels, m_soundBits) : tWAVEFORMATEX{};
  const size_t units = std::min<size_t>(path.size(), 1023);
  std::copy(path.begin(), path.begin() + ptrdiff_t(units), p.outputPath);
  p.outputPath[units] = 0;
  OrvTrace("capture record at " + std::to_string(m_frameRate) + " fps, sound " +
           std::to_string(m_soundChannels) + " channels at " + std::to_string(m_soundRate) + " Hz");

  m_pExporter = new CORVExport();
  m_pExporter->AddRef();
  m_pExporter->SetSource(m_pSource);
  m_pExporter->SetParameter(p);
  m_pExporter->SetRecording(true);
  if (m_pExporter->Start() != 0) {
    OrvTrace("capture record could not start");
    ReleaseRecorder();
    // The file could not be made or its start written.
    m_writeFailed = true;
    return -1;
  }
  m_bRecording = true;
  m_recordPath = path;
  m_framesDelivered = 0;
  m_soundBytes = 0;
  m_backlogRepeats = 0;
  // The picture on show is the first frame; the sound starts at its moment,
  // from what the microphone already gave.
  m_recordStartUs = m_previewClockUs;
  for (const SoundBlock& b : m_recentSound) QueueSound(b.bytes.data(), b.bytes.size(), b.clockUs);
  m_recentSound.clear();
  QelInstallTimer(this, kFrameClockTimer, 100, 100, &CCaptureManage::TimerProc, this);
  return 0;
}

bool CCaptureManage::RecordWriteFailed() {
  if (m_bRecording && m_pExporter && !m_writeFailed) {
    _SAVE_STATUS_ status = SAVE_STATUS_IDLE;
    int32_t percent = 0;
    m_pExporter->GetStatus(status, percent);
    m_writeFailed = status == SAVE_STATUS_FAILED;
  }
  return m_writeFailed;
}

void CCaptureManage::FillFramesTo(uint64_t slot) {
  if (!m_bRecording || !m_pSource || !m_preview || slot <= m_framesDelivered) return;
  // Frames for a writer that gave up would only pile up.
  if (RecordWriteFailed()) return;
  m_pSource->SetVideoDate(m_preview, 0, int64_t(slot - m_framesDelivered));
  // Each whole second the movie reaches is told (to whoever follows the
  // trace): its length by its frames, not by any clock.
  const uint64_t fps = uint64_t(std::max<int32_t>(1, m_frameRate));
  if (slot / fps > m_framesDelivered / fps) OrvTrace("capture length " + std::to_string(slot / fps) + " s");
  m_framesDelivered = slot;
}

void CCaptureManage::OnFrameClock() {
  // Pictures normally go in as the next one arrives; a camera that has
  // given nothing for half a second has its last picture repeated.
  constexpr int64_t kStallUs = 500000;
  FillFramesTo(FrameSlotAt(media::ClockUs() - kStallUs - m_recordStartUs, uint32_t(m_frameRate)));
}

void CCaptureManage::OnSoundBlock(const uint8_t* data, size_t bytes, int64_t clockUs) {
  if (!m_bSoundSeen) OrvTrace("capture first sound");
  m_bSoundSeen = true;
  if (m_bRecording) return QueueSound(data, bytes, clockUs);
  constexpr size_t kRecentBlocks = 5;
  if (m_recentSound.size() >= kRecentBlocks) m_recentSound.pop_front();
  m_recentSound.push_back(SoundBlock{std::vector<uint8_t>(data, data + bytes), clockUs});
}

void CCaptureManage::QueueSound(const uint8_t* data, size_t bytes, int64_t clockUs) {
  if (!m_bRecording || !m_bRecordSound || !m_pSource || bytes == 0) return;
  const uint32_t blockAlign = (uint32_t(m_soundChannels) * m_soundBits) >> 3;
  if (blockAlign == 0) return;
  const tWAVEFORMATEX format = PcmFormat(m_soundRate, m_soundChannels, m_soundBits);
  if (m_soundBytes == 0) {
    // The first sound of the movie: cut what came before the first frame,
    // or put silence before sound that began after it.
    const int64_t before = SamplesBeforeStart(clockUs - m_recordStartUs, m_soundRate);
    if (before > 0) {
      const uint64_t cut = uint64_t(before) * blockAlign;
      if (cut >= bytes) return;
      data += cut;
      bytes -= size_t(cut);
    } else if (before < 0) {
      QueueSilence(uint64_t(-before) * blockAlign);
    }
  }
  m_pSource->SetAudioData(format, uint32_t(bytes), data);
  m_soundBytes += bytes;
}

void CCaptureManage::QueueSilence(uint64_t bytes) {
  const tWAVEFORMATEX format = PcmFormat(m_soundRate, m_soundChannels, m_soundBits);
  // A second at a time, in whole samples.
  const uint64_t second = uint64_t(format.nAvgBytesPerSec);
  if (!m_pSource || second == 0 || format.nBlockAlign == 0) return;
  const std::vector<unsigned char> silence(size_t(std::min(bytes, second)), 0);
  while (bytes > 0) {
    const uint32_t n = uint32_t(std::min<uint64_t>(bytes, silence.size()));
    m_pSource->SetAudioData(format, n, silence.data());
    m_soundBytes += n;
    bytes -= n;
  }
}

int32_t CCaptureManage::StopRecord() {
  if (!m_pVideo || !m_bRecording) return -1;
  QelRemoveTimer(this, kFrameClockTimer);
  const uint32_t blockAlign = (uint32_t(m_soundChannels) * m_soundBits) >> 3;
  const uint32_t fps = uint32_t(std::max<int32_t>(1, m_frameRate));
  const bool withSound = m_bRecordSound && m_pSource && blockAlign != 0 && m_soundRate != 0;
  if (withSound && m_pSound && m_bPreviewing && !m_bSoundLost) {
    // The sound of the movie's last moments comes after their pictures (in
    // blocks of a tenth of a second, later still from a sound server with
    // long buffers or on a busy machine): it is waited for while the
    // microphone keeps giving, so that the movie ends with its sound.
    constexpr int64_t kSoundStallUs = 1000000;
    m_pSound->WaitForBlocksTo(m_recordStartUs + int64_t(m_framesDelivered * 1000000u / fps), kSoundStallUs);
    TakeSound();
  }
  // The picture on show lasts to the end of the sound, or to now.
  const int64_t endUs = withSound ? int64_t(m_soundBytes / blockAlign * 1000000u / m_soundRate)
                                  : media::ClockUs() - m_recordStartUs;
  FillFramesTo(std::max<uint64_t>(FrameSlotAt(endUs, fps), 1));
  RecordWriteFailed();
  m_bRecording = false;
  if (withSound) {
    // The pictures ran longer (by less than a frame, or more when the sound
    // stopped coming): silence, in whole samples.
    const uint64_t soundSamples = m_soundBytes / blockAlign;
    const uint64_t videoSamples = m_framesDelivered * m_soundRate / fps;
    OrvTrace("capture recorded " + std::to_string(double(m_framesDelivered) / fps) + " s of pictures, " +
             std::to_string(double(soundSamples) / m_soundRate) + " s of sound");
    // A microphone that never delivered leaves a silent track, not an empty one.
    if (videoSamples > soundSamples) QueueSilence((videoSamples - soundSamples) * blockAlign);
  }
  const uint64_t frames = m_framesDelivered;
  if (m_pSource) m_backlogRepeats = m_pSource->BacklogRepeats();
  ReleaseRecorder();
  if (frames == 0) return -1;
  // Kept whole as written: it plays, though its header gives no length.
  if (m_keptAsWritten) return 0;
  // The last release wrote the movie's index: a write that failed then, or
  // earlier, leaves a file that cannot be played, which is not kept.
  media::Movie movie;
  if (movie.Open(QelToUTF8(m_recordPath)) != 0 || !movie.HasVideo() || movie.Duration() <= 0) {
    // Without the reading program nothing is known of it: kept, as written.
    const int why = movie.OpenError();
    if (!movie.IsOpen() && (why == media::kReaderMissing || why == media::kReaderFailed)) return 0;
    m_writeFailed = true;
    return -1;
  }
  return 0;
}

void CCaptureManage::ReleaseRecorder() {
  // The source is closed first: the exporter's threads finish what is
  // queued and the last release completes the file.
  if (m_pSource) m_pSource->Close();
  if (m_pExporter) {
    m_recordPath = QelFromUTF8(m_pExporter->Complete());
    m_keptAsWritten = !m_recordPath.empty() && m_pExporter->KeptAsWritten();
    m_outOfRoom = m_pExporter->OutOfRoom();
    m_pExporter->Release();
    m_pExporter = nullptr;
  }
  if (m_pSource) {
    m_pSource->Release();
    m_pSource = nullptr;
  }
}
