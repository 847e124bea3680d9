/*
 * Maps QuickTime sample types to the FFmpeg encoders and settings the writer uses, and picks a
 * type it can actually write when asked for one it cannot. Lookups scan kVideo or kAudio for the
 * type. WritableVideoType and WritableAudioType ask the linked FFmpeg at call time and fall back
 * to kJpeg or kSowt. CodecNameForType uses FFmpeg's own MOV tag tables instead, so it can name
 * types outside these two lists.
 */
#include "recording/CodecMap.h"

extern "C" {
#include <libavutil/bswap.h>
}

namespace media {
namespace {

// The fallbacks: kJpeg for pictures, kSowt for sound.
constexpr uint32_t kJpeg = FourCC('j', 'p', 'e', 'g');
constexpr uint32_t kSowt = FourCC('s', 'o', 'w', 't');

const VideoCodecEntry kVideo[] = {
    {kJpeg, "mjpeg", AV_PIX_FMT_YUVJ420P, true, nullptr},
    {FourCC('r', 'a', 'w', ' '), "rawvideo", AV_PIX_FMT_RGB24, false, nullptr},
    {FourCC('s', 'm', 'c', ' '), "smc", AV_PIX_FMT_PAL8, true, nullptr},
    {FourCC('r', 'l', 'e', ' '), "qtrle", AV_PIX_FMT_RGB24, true, nullptr},
    {FourCC('r', 'p', 'z', 'a'), "rpza", AV_PIX_FMT_RGB555LE, true, nullptr},
    {FourCC('m', 'j', 'p', 'a'), "mjpeg", AV_PIX_FMT_YUVJ420P, true, "mjpegadump"},
    {FourCC('t', 'g', 'a', ' '), "targa", AV_PIX_FMT_BGRA, false, nullptr},
    {FourCC('p', 'n', 'g', ' '), "png", AV_PIX_FMT_RGB24, false, nullptr},
    {FourCC('t', 'i', 'f', 'f'), "tiff", AV_PIX_FMT_RGB24, false, nullptr},
    {FourCC('m', 'p', '4', 'v'), "mpeg4", AV_PIX_FMT_YUV420P, true, nullptr},
    {FourCC('h', '2', '6', '3'), "h263", AV_PIX_FMT_YUV420P, true, nullptr},
    {FourCC('a', 'v', 'c', '1'), "libx264", AV_PIX_FMT_YUV420P, true, nullptr},
};

// Only the first entry has an 8-bit encoder: for it, AudioEncoderName gives "pcm_u8" at 8 bits and
// "pcm_s16be" at 16.
const AudioCodecEntry kAudio[] = {
    {FourCC('N', 'O', 'N', 'E'), "pcm_s16be", "pcm_u8"},
    {FourCC('t', 'w', 'o', 's'), "pcm_s16be", nullptr},
    {kSowt, "pcm_s16le", nullptr},
    {FourCC('f', 'l', '3', '2'), "pcm_f32be", nullptr},
    {FourCC('f', 'l', '6', '4'), "pcm_f64be", nullptr},
    {FourCC('i', 'n', '2', '4'), "pcm_s24be", nullptr},
    {FourCC('i', 'n', '3', '2'), "pcm_s32be", nullptr},
    {FourCC('i', 'm', 'a', '4'), "adpcm_ima_qt", nullptr},
    {FourCC('u', 'l', 'a', 'w'), "pcm_mulaw", nullptr},
    {FourCC('a', 'l', 'a', 'w'), "pcm_alaw", nullptr},
    {FourCC('m', 'p', '4', 'a'), "aac", nullptr},
    {FourCC('s', 'a', 'm', 'r'), "libopencore_amrnb", nullptr},
    {0x6D730002, "adpcm_ms", nullptr},
    {0x6D730011, "adpcm_ima_wav", nullptr},
};

// Only these five frame sizes pass; any other size, 320x240 for example, makes WritableVideoType
// fall back to kJpeg.
bool H263SizeAllowed(Size size) {
  static const Size kSizes[] = {{128, 96}, {176, 144}, {352, 288}, {704, 576}, {1408, 1152}};
  for (Size s : kSizes)
    if (s == size) return true;
  return false;
}

}  // namespace

const VideoCodecEntry* FindVideoCodec(uint32_t type) {
  for (const VideoCodecEntry& e : kVideo)
    if (e.type == type) return &e;
  return nullptr;
}

const AudioCodecEntry* FindAudioCodec(uint32_t type) {
  for (const AudioCodecEntry& e : kAudio)
    if (e.type == type) return &e;
  return nullptr;
}

const char* AudioEncoderName(const AudioCodecEntry& entry, uint16_t bits) {
  return bits == 8 && entry.encoder8 ? entry.encoder8 : entry.encoder;
}

// The table entry alone is not enough: the encoder it names must exist in the linked FFmpeg, or
// the answer is kJpeg.
uint32_t WritableVideoType(uint32_t type, Size size) {
  const VideoCodecEntry* e = FindVideoCodec(type);
  if (!e || !avcodec_find_encoder_by_name(e->encoder)) return kJpeg;
  if (type == FourCC('h', '2', '6', '3') && !H263SizeAllowed(size)) return kJpeg;
  return type;
}

// An encoder is actually opened with these parameters, so a rate or channel count it rejects fails
// here and not later while recording. The sample rate must fit in an int because the codec context
// stores it as one.
bool CanEncodeAudio(uint32_t type, uint16_t channels, uint32_t sampleRate, uint16_t bits) {
  const AudioCodecEntry* e = FindAudioCodec(type);
  if (!e || channels == 0 || sampleRate == 0 || sampleRate > INT32_MAX || (bits != 8 && bits != 16))
    return false;
  ff::Setup();
  const AVCodec* codec = avcodec_find_encoder_by_name(AudioEncoderName(*e, bits));
  if (!codec) return false;
  ff::CodecPtr ctx(avcodec_alloc_context3(codec));
  if (!ctx) return false;
  av_channel_layout_default(&ctx->ch_layout, channels);
  ctx->sample_rate = int(sampleRate);
  // The encoder's first listed sample format is used, or signed 16-bit when it lists none.
  ctx->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
  ctx->time_base = {1, int(sampleRate)};
  // AAC is given 64 kbit/s per channel, 128000 for stereo; other encoders get 0.
  ctx->bit_rate = codec->id == AV_CODEC_ID_AAC ? 64000 * channels : 0;
  return avcodec_open2(ctx.get(), codec, nullptr) >= 0;
}

uint32_t WritableAudioType(uint32_t type, uint16_t channels, uint32_t sampleRate, uint16_t bits) {
  return CanEncodeAudio(type, channels, sampleRate, bits) ? type : kSowt;
}

// A type not in the table counts as taking quality.
bool VideoTypeTakesQuality(uint32_t type) {
  const VideoCodecEntry* e = FindVideoCodec(type);
  return e ? e->quality : true;
}

}  // namespace media

namespace media {

bool CodecNameForType(uint32_t type, std::string* name) {
  const unsigned tag = av_bswap32(type);  // the tables hold the bytes in file order
  const AVCodecTag* const video[] = {avformat_get_mov_video_tags(), nullptr};
  const AVCodecTag* const audio[] = {avformat_get_mov_audio_tags(), nullptr};
  AVCodecID id = av_codec_get_id(video, tag);
  // The video table is tried first, so a tag in both tables gets the video codec's name.
  if (id == AV_CODEC_ID_NONE) id = av_codec_get_id(audio, tag);
  const AVCodecDescriptor* desc = id == AV_CODEC_ID_NONE ? nullptr : avcodec_descriptor_get(id);
  if (!desc) return false;
  // The long name is used when FFmpeg has one, otherwise the short name.
  if (name) *name = desc->long_name ? desc->long_name : desc->name;
  return true;
}

}  // namespace media
