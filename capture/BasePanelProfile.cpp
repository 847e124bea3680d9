// The capture plug-in's preferences, as the panel reads and writes them.
#include <algorithm>
#include <cstdio>
#include <string>

#include "BasePanel.h"
#include "CaptureMessages.h"
#include "CaptureSettingData.h"
#include "MediaFolder.h"
#include "ORVGF.h"
#include "ORVTrace.h"
#include "Profile.h"
#include "qel/QelWideText.h"

namespace {

constexpr const WCHAR* kSection = u"Section_Capture";

// Height goes in the high 16 bits and width in the low 16: 640x480 packs to 480<<16 | 640 =
// 0x01E00280. Anything above 65535 loses its upper bits.
int32_t PackSize(const SIZE& s) { return int32_t(uint32_t(s.cy & 0xFFFF) << 16 | uint32_t(s.cx & 0xFFFF)); }

// A packed 0 unpacks to 0x0, which `LoadProfile` reads as "nothing stored".
SIZE UnpackSize(int32_t packed) {
  return SIZE{int32_t(uint32_t(packed) & 0xFFFF), int32_t(uint32_t(packed) >> 16 & 0xFFFF)};
}

// Image types are kept in lower case, so the extension that later names the photo file is lower
// case too.
std::u16string Lower(std::u16string text) {
  for (char16_t& c : text) c = qel_towlower(c);
  return text;
}

// A photo type the record lists: anything else (a hand-edited preference
// such as "../x") would become part of a file name.
bool IsKnownImageType(const std::u16string& type, const ORVGF::CaptureSettingData& record) {
  // The loop is bounded by the record's count and by `kMaxListItems`. The comparison ignores case,
  // and empty entries never match.
  for (int32_t i = 0; i < record.imageFormatCount && i < ORVGF::kMaxListItems; ++i) {
    const std::u16string& format = record.imageFormats[size_t(i)];
    if (!format.empty() && qel_wcscmpi(format.c_str(), type.c_str()) == 0) return true;
  }
  return false;
}

// The buffer has one extra unit for the terminator. The copy stops at the first null, so any
// unused space in the buffer is dropped.
std::u16string LoadText(const WCHAR* key, const std::u16string& fallback, int32_t units) {
  std::u16string buffer(size_t(units) + 1, u'\0');
  // If the read fails, the fallback is returned rather than an empty buffer.
  if (!LoadProfileString(kSection, key, fallback.c_str(), buffer.data(), units + 1)) return fallback;
  return std::u16string(buffer.c_str());
}

}  // namespace

void CBasePanel::LoadProfile() {
  const ORVGF::CaptureSettingData& record = ORVGF::CaptureSettings();
  std::u16string type = LoadText(u"ImageType", record.defaultImageFormat, 32);
  // The type is checked before it is lowercased, and any unlisted value falls back to the default
  // format.
  if (!IsKnownImageType(type, record)) type = record.defaultImageFormat;
  m_strImageType = Lower(type);
  // Counters are stored as signed ints, so a stored -1 reads back as 4294967295.
  m_nPhotoCounter = uint32_t(LoadProfileInt(kSection, u"ImageFileNum", 0));
  m_nMovieCounter = uint32_t(LoadProfileInt(kSection, u"VideoFileNum", 0));
  m_bTimeStamp = LoadProfileInt(kSection, u"TimeStapEnable", record.timeStampEnabled);
  m_nPhotoQuality = LoadProfileInt(kSection, u"ImageFileQuality", 50);
  m_bWithAudio = LoadProfileInt(kSection, u"bWithAudio", record.audioEnabledByDefault);
  m_bPrefix = LoadProfileInt(kSection, u"PrefixEnable", record.prefixEnabled);

  // A prefix that could lead a file name out of the capture folder is not
  // used: the factory prefix (when it is sound) stands instead.
  const int32_t limit = ORVGF::PrefixLimit(record);
  // The same limit caps how much is read and how long the prefix may be.
  m_strPrefix = LoadText(u"PrefixName", record.prefixName, limit);
  if (!ORVGF::IsSafePrefix(m_strPrefix, limit)) {
    std::fprintf(stderr, "capture: the stored name prefix is not used (it must not start with '.' or hold '/')\n");
    // If the factory prefix is unsound as well, the prefix becomes empty, and file names are then
    // made without one even when `m_bPrefix` is set.
    m_strPrefix = ORVGF::IsSafePrefix(record.prefixName, limit) ? record.prefixName : std::u16string();
  }

  // If this fails, `m_strCaptureFolder` keeps its earlier value; the result is not checked here.
  UpdateCaptureFolder();

  int32_t video = LoadProfileInt(kSection, u"VideoResolution", 0);
  // 0 means no resolution was stored. The default is written back so that later loads find it.
  if (video == 0) {
    video = PackSize(record.defaultVideoResolution);
    SaveProfileInt(kSection, u"VideoResolution", video);
  }
  m_videoResolution = UnpackSize(video);
  int32_t image = LoadProfileInt(kSection, u"ImageResolution", 0);
  if (image == 0) {
    // With no photo size stored, photos take the movie size.
    image = video;
    SaveProfileInt(kSection, u"ImageResolution", image);
  }
  m_imageResolution = UnpackSize(image);
}

void CBasePanel::SaveProfile() {
  SaveProfileString(kSection, u"ImageType", m_strImageType.c_str());
  SaveProfileInt(kSection, u"ImageFileNum", int32_t(m_nPhotoCounter));
  SaveProfileInt(kSection, u"VideoFileNum", int32_t(m_nMovieCounter));
  SaveProfileInt(kSection, u"TimeStapEnable", m_bTimeStamp);
  SaveProfileInt(kSection, u"ImageFileQuality", m_nPhotoQuality);
  SaveProfileInt(kSection, u"bWithAudio", m_bWithAudio);
  SaveProfileString(kSection, u"VideoDevice", m_strVideoInput.c_str());
  SaveProfileString(kSection, u"AudioDevice", m_strSoundInput.c_str());
}

// The media folder is made first and the capture folder inside it second. The function returns
// true only when both exist, and only then is the folder remembered.
bool CBasePanel::UpdateCaptureFolder() {
  const std::u16string media = MediaFolderOrDefault();
  if (media.empty()) {
    std::fprintf(stderr, "capture: no media folder can be made in the Documents folder\n");
    return false;
  }
  if (!ORVGF::CreatePathChecked(media)) {
    std::fprintf(stderr, "capture: the media folder %s cannot be made\n", QelTerminalText(media).c_str());
    return false;
  }
  const std::u16string capture = CaptureFolderOf(media);
  if (!ORVGF::CreatePathChecked(capture)) {
    std::fprintf(stderr, "capture: the folder %s cannot be made\n", QelTerminalText(capture).c_str());
    return false;
  }
  m_strCaptureFolder = capture;
  return true;
}
