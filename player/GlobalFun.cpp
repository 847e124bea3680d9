/*
 * Static helpers for the player: a playing time as hh:mm:ss, file types judged by extension
 * through the media list of playable types, a file existence check, integer preferences kept per
 * app domain, the screen's work area and string-table text with a fallback.
 */
#include "GlobalFun.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "VdlAppHelper.h"
#include "media/PlayableTypes.h"
#include "os/Preferences.h"
#include "qel/QelBackend.h"
#include "qel/QelWideText.h"

namespace {

// The suite's one list of playable types decides, by the extension.
const media::PlayableType* TypeOf(const WCHAR* path) {
  return path ? media::PlayableTypeOf(QelToUTF8(path)) : nullptr;
}

}  // namespace

int CGlobalFun::GetTimeString(uint32_t ms, std::u16string& out) {
  // For example, 3723000 ms gives 1 hour, then 3723 % 3600 = 123 seconds, which is 2 min 3 s, so
  // "01:02:03"; the hours never wrap, and at 100 hours or more that field grows past two digits.
  const uint32_t hours = ms / 3600000u;
  const uint32_t rest = (ms / 1000u) % 3600u;
  char text[32];
  int n = std::snprintf(text, sizeof text, "%02u:%02u:%02u", hours, rest / 60u, rest % 60u);
  // A negative snprintf result is clamped to 0, which gives an empty string.
  out = QelFromUTF8(std::string(text, size_t(std::max(n, 0))));
  return int(out.size());
}

std::u16string CGlobalFun::GetTimeString(uint32_t ms) {
  std::u16string out;
  GetTimeString(ms, out);
  return out;
}

int32_t CGlobalFun::IsSupportedVideoFile(const WCHAR* path) {
  const media::PlayableType* type = TypeOf(path);
  return type && type->kind == media::PlayableKind::Movie ? 1 : 0;
}

int32_t CGlobalFun::IsSupportedAudioFile(const WCHAR* path) {
  const media::PlayableType* type = TypeOf(path);
  return type && type->kind == media::PlayableKind::Sound ? 1 : 0;
}

int32_t CGlobalFun::IsSupportedFile(const WCHAR* path) { return TypeOf(path) ? 1 : 0; }

int32_t CGlobalFun::IsFileExist(const WCHAR* path) {
  if (!path || !*path) return 0;
  std::error_code ec;
  // The error_code overload means a path that cannot be checked counts as absent instead of
  // throwing.
  return std::filesystem::exists(QelToUTF8(path), ec) ? 1 : 0;
}

// The section argument is ignored: the key lives directly in the `appId` domain.
int32_t CGlobalFun::LoadProfileInt(const WCHAR*, const WCHAR* key, int32_t fallback, const char* appId) {
  if (!key || !*key || !appId) return fallback;
  return plat::Preferences::ForDomain(appId).GetInt(QelToUTF8(key), fallback);
}

int32_t CGlobalFun::SaveProfileInt(const WCHAR*, const WCHAR* key, int32_t value, const char* appId) {
  if (!key || !*key || !appId) return 0;
  return plat::Preferences::ForDomain(appId).SetInt(QelToUTF8(key), value) ? 1 : 0;
}

SRect32 CGlobalFun::GetAvailableBounds() { return qel::CurrentBackend().WorkArea(); }

std::u16string CGlobalFun::LoadString(uint32_t id, const WCHAR* fallback) {
  WCHAR buffer[1024] = {};
  uint32_t length = 1024;
  // An empty loaded text counts as not found, and a null fallback gives an empty string.
  if (Vardel::g_AppHelper.LoadString(id, buffer, &length) && buffer[0]) return std::u16string(buffer);
  return fallback ? std::u16string(fallback) : std::u16string();
}
