// What a reading process says of the file it opened (its facts), as the
// program takes it: the process runs FFmpeg on a file from outside, so its
// words are outside input too. Taken facts are sane (sizes within the
// largest picture, a sound with a rate and channels, a movie with something
// in it) and say the same once written and read again.
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "media/Reading.h"
#include "reading/ReaderProtocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  media::MovieFacts facts;
  if (!media::reader::DecodeFacts(data, size, &facts)) return 0;
  if (!facts.hasVideo && !facts.hasSound) fuzz::Fail("facts of a movie with nothing in it");
  if (facts.video.size.width > media::kLargestPictureSide || facts.video.size.height > media::kLargestPictureSide ||
      int64_t(facts.video.size.width) * facts.video.size.height > media::kLargestPicturePixels)
    fuzz::Fail("a picture larger than the largest taken");
  if (facts.hasSound && (facts.soundRate == 0 || facts.soundChannels == 0)) fuzz::Fail("sound without a rate");
  if (facts.duration < 0) fuzz::Fail("a negative length");
  const std::vector<uint8_t> again = media::reader::EncodeFacts(facts);
  media::MovieFacts back;
  if (!media::reader::DecodeFacts(again.data(), again.size(), &back)) fuzz::Fail("facts taken not taken again");
  if (back.video.codecName != facts.video.codecName || back.sound.name != facts.sound.name ||
      back.duration != facts.duration || !(back.natural == facts.natural))
    fuzz::Fail("facts read again say otherwise");
  return 0;
}
