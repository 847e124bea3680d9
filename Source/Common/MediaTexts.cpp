/*
 * Formats picture sizes, durations, file times, counts and a left-out-movies message as UTF-16
 * texts for the dialogs. Each function builds narrow text with snprintf, std::to_string or GLib
 * and converts it once with QelFromUTF8; the functions share no state.
 */
#include "MediaTexts.h"

#include <glib.h>

#include <cstdio>

#include "qel/QelWideText.h"

std::u16string vSizeToString(const SIZE& size) {
  const char* name = nullptr;
  // The name is chosen by width alone, except at 1280 and 2560, where the height decides. 1280 x
  // 720 gives "1280 x 720 (HD 720P)" and 1280 x 1024 gives "(1.3MP)". Widths not listed give only
  // the numbers.
  switch (size.cx) {
    case 160: name = "SQVGA"; break;
    case 176: name = "QCIF"; break;
    case 320: name = "QVGA"; break;
    case 352: name = "CIF"; break;
    case 640: name = "VGA"; break;
    case 800: name = "SVGA"; break;
    case 960: name = "HD"; break;
    case 1024: name = "XGA"; break;
    case 1280: name = size.cy == 720 ? "HD 720P" : "1.3MP"; break;
    case 1600: name = "2MP"; break;
    case 1920: name = "HD 1080P"; break;
    case 2040:
    case 2048: name = "3MP"; break;
    case 2560: name = size.cy == 1440 ? "4MP" : "5MP"; break;
    case 3200: name = "8MP"; break;
    case 4080:
    case 4096: name = "12MP"; break;
    default: break;
  }
  char text[80];
  if (name) std::snprintf(text, sizeof text, "%d x %d (%s)", int(size.cx), int(size.cy), name);
  else std::snprintf(text, sizeof text, "%d x %d", int(size.cx), int(size.cy));
  return QelFromUTF8(text);
}

std::u16string vTimeToString(int64_t seconds) {
  // Negative input shows as 00:00:00. 3725 seconds gives "01:02:05", and hours past 99 simply take
  // more digits.
  if (seconds < 0) seconds = 0;
  char text[64];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds % 3600 / 60), static_cast<long long>(seconds % 60));
  return QelFromUTF8(text);
}

std::u16string vFileTimeToString(const plat::FileTime& time) {
  struct timespec ts = plat::FileTimeToUnix(time);
  // Only whole seconds are used, and a failed conversion gives an empty text.
  GDateTime* utc = g_date_time_new_from_unix_utc(ts.tv_sec);
  if (!utc) return {};
  GDateTime* local = g_date_time_to_local(utc);
  // %x and %X are the locale's date and time forms.
  gchar* text = local ? g_date_time_format(local, "%x %X") : nullptr;
  std::u16string out = text ? QelFromUTF8(text) : std::u16string();
  g_free(text);
  if (local) g_date_time_unref(local);
  g_date_time_unref(utc);
  return out;
}

std::u16string FormatThousands(uint64_t number) {
  std::string digits = std::to_string(number);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before each digit that has a multiple of three digits after it, so 1234567
    // gives "1,234,567".
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return QelFromUTF8(out);
}

std::u16string FormatKilobytes(int64_t bytes) {
  if (bytes <= 0) return u"0";
  // This rounds up: 1 byte shows as 1, and 1025 bytes show as 2.
  return FormatThousands((uint64_t(bytes) + 1023) / 1024);
}

std::u16string MoviesLeftOutText(const std::vector<std::u16string>& moviePaths, const std::u16string& one,
                                 const std::u16string& several) {
  if (moviePaths.size() == 1) {
    const std::u16string& path = moviePaths.front();
    const size_t slash = path.find_last_of(u'/');
    const std::u16string name = QelIsolatedName(slash == std::u16string::npos ? path : path.substr(slash + 1));
    return qel_format(one.c_str(), name.c_str());
  }
  // Any count other than one, zero included, uses the `several` form with the count.
  return qel_format(several.c_str(), int(moviePaths.size()));
}
