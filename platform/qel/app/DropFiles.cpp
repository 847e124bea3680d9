// Files dropped on a window: the list a desktop hands over ("text/uri-list")
// read into local paths, and the window's message; the file URIs both ways.
#include <glib.h>

#include <string_view>

#include "qel/QelInput.h"
#include "qel/QelMessage.h"
#include "qel/QelWideText.h"

namespace qel::input {

std::string FileUriOf(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (unsigned char c : path) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                       c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      uri += char(c);
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    }
  }
  return uri;
}

std::string PathOfFileUri(const std::string& uri) {
  gchar* host = nullptr;
  gchar* file = g_filename_from_uri(uri.c_str(), &host, nullptr);
  std::string path;
  const bool here = !host || g_ascii_strcasecmp(host, "localhost") == 0 || g_strcmp0(host, g_get_host_name()) == 0;
  // The name's bytes as they are: Linux names need not be UTF-8.
  if (file && here && g_path_is_absolute(file)) path = file;
  g_free(file);
  g_free(host);
  return path;
}

bool FilesFromUriList(const char* data, size_t size, std::vector<std::u16string>* paths) {
  if (!data || !paths || size == 0 || size > kMaxDropBytes) return false;
  std::vector<std::u16string> found;
  std::string_view rest(data, size);
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    // A list is text: a 0 inside it is no path.
    if (line.find('\0') != std::string_view::npos) return false;
    const std::string path = PathOfFileUri(std::string(line));
    if (path.empty() || found.size() == kMaxDropFiles) return false;
    found.push_back(QelFromUTF8(path));
  }
  if (found.empty()) return false;
  *paths = std::move(found);
  return true;
}

bool DropFiles(CQelWindow* window, POINT at, std::vector<std::u16string> paths) {
  if (!CQelWindow::FetchQelWindow(window) || paths.empty()) return false;
  if (!(window->CreateStruct().attributes & QEL_WINDOW_ACCEPTS_FILES)) return false;
  QelDropFiles drop{at, std::move(paths)};
  bool handled = false;
  window->ProcessMessage(QEL_WM_DROPFILES, reinterpret_cast<QELWPARAM>(&drop), 0, handled);
  return true;
}

}  // namespace qel::input
