/*
 * Writes and reads the XML lists of selected assets. CreateXMLFile gets the private folder from
 * AssetListFolder and first prunes lists older than a day. It then builds the document with each
 * path passed through AssetListText and Escaped, dumps it as UTF-8 and writes it into an
 * exclusively created file. ReadAssetList streams a list back through libxml2's reader over a file
 * descriptor capped at a byte bound, turns each entry's text into a path with AssetListPath and
 * hands it to a callback. IsOurAssetList and RemoveAssetList compare resolved folders, so a list
 * is deleted only when it lies in the private folder.
 */
#include "AssetListFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <libxml/xmlreader.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

#include "VdlXmlWrapper.h"
#include "os/FileTime.h"
#include "os/UserFolders.h"
#include "qel/QelInput.h"
#include "qel/QelWideText.h"

namespace ORVGF {

namespace {

// RemoveOldLists unlinks a list whose modification time is earlier than now minus these 86400
// seconds.
constexpr time_t kListLifetimeSeconds = 24 * 60 * 60;

// The content setter decodes entity references, so text is stored through
// the references of every character XML treats specially.
CQelStringW Escaped(const CQelStringW& path) {
  CQelStringW s = path;
  s.Replace(u"&", u"&amp;");
  s.Replace(u"<", u"&lt;");
  s.Replace(u">", u"&gt;");
  s.Replace(u"\"", u"&quot;");
  s.Replace(u"'", u"&apos;");
  return s;
}

// Two decimal numbers from the date-time's two 32-bit words, second first.
std::string NameFromNow() {
  plat::FileTime now = plat::CurrentFileTime();
  // The bytes are assembled little-endian, so the number does not depend on the host's byte order.
  auto word = [&](int at) {
    return uint32_t(now.bytes[at]) | uint32_t(now.bytes[at + 1]) << 8 | uint32_t(now.bytes[at + 2]) << 16 |
           uint32_t(now.bytes[at + 3]) << 24;
  };
  char name[64];
  // The longest result is two 10-digit numbers, '_' and ".xml", which is 25 characters plus the
  // terminator and well inside 64 bytes.
  std::snprintf(name, sizeof name, "%u_%u.xml", unsigned(word(4)), unsigned(word(0)));
  return name;
}

// Lists hold full paths: a URI of one begins so.
constexpr std::u16string_view kFileScheme = u"file://";

// XML 1.0 holds the path as text, and no reader could take the text for a
// URI. Tab and line feed are characters of text; a carriage return would
// come back as a line feed.
bool FitsAsText(const std::u16string& path) {
  // AssetListPath reads any text starting with the scheme as a URI, so a path that itself starts
  // so must be written as a URI to come back unchanged.
  if (path.compare(0, kFileScheme.size(), kFileScheme) == 0) return false;
  if (QelHoldsRawBytes(path)) return false;
  for (char16_t c : path) {
    // For example, a name holding U+0007 fails here and is written as a file URI.
    if ((c < 0x20 && c != u'\t' && c != u'\n') || c == 0xFFFE || c == 0xFFFF) return false;
  }
  return true;
}

// Only regular files ending in ".xml" are considered, and lstat keeps a symbolic link (even one to
// an old list) from being followed or removed; open and unlink failures are ignored.
void RemoveOldLists(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  time_t limit = std::time(nullptr) - kListLifetimeSeconds;
  while (dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    // The size check requires at least one character before ".xml", so an entry named exactly
    // ".xml" is kept.
    if (name.size() < 5 || name.compare(name.size() - 4, 4, ".xml") != 0) continue;
    std::string path = folder + "/" + name;
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_mtime < limit) ::unlink(path.c_str());
  }
  ::closedir(dir);
}

// Loops because write may take fewer bytes than asked; any return of zero or less stops with
// false.
bool WriteAll(int fd, const unsigned char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n <= 0) return false;
    data += n;
    size -= size_t(n);
  }
  return true;
}

}  // namespace

// The result is "<runtime>/assets", or empty when there is no runtime folder or
// EnsurePrivateFolder fails; callers take empty to mean no folder.
std::string AssetListFolder() {
  std::string runtime = plat::RuntimeFolder();
  if (runtime.empty()) return {};
  std::string folder = runtime + "/assets";
  return plat::EnsurePrivateFolder(folder) ? folder : std::string();
}

bool IsOurAssetList(const std::u16string& path) {
  const std::string file = QelToUTF8(path);
  const size_t slash = file.rfind('/');
  if (slash == std::string::npos || file.size() < 4 || file.compare(file.size() - 4, 4, ".xml") != 0) return false;
  const std::string folder = AssetListFolder();
  if (folder.empty()) return false;
  // realpath with a null buffer allocates its result, freed below; when either side fails to
  // resolve, the file counts as not ours.
  char* listFolder = ::realpath(file.substr(0, slash).c_str(), nullptr);
  char* ours = ::realpath(folder.c_str(), nullptr);
  // Both sides are resolved first, so symbolic links or ".." in either path are compared by their
  // real location.
  const bool inOurs = listFolder && ours && std::string(listFolder) == ours;
  std::free(listFolder);
  std::free(ours);
  return inOurs;
}

bool RemoveAssetList(const std::u16string& path) {
  const std::string file = QelToUTF8(path);
  struct stat st;
  // The lstat and S_ISREG checks leave a symbolic link or directory in the folder alone.
  if (!IsOurAssetList(path) || ::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return ::unlink(file.c_str()) == 0;
}

std::u16string AssetListText(const std::u16string& path) {
  if (FitsAsText(path)) return path;
  return QelFromUTF8(qel::input::FileUriOf(QelToUTF8(path)));
}

std::optional<std::u16string> AssetListPath(const std::u16string& text) {
  // Text without the scheme is taken as the path itself; with it, an empty decode from
  // PathOfFileUri yields nullopt.
  if (text.compare(0, kFileScheme.size(), kFileScheme) != 0) return text;
  const std::string path = qel::input::PathOfFileUri(QelToUTF8(text));
  if (path.empty()) return std::nullopt;
  return QelFromUTF8(path);
}

// Every failure returns an empty text, and no partial file is left behind.
CQelStringW CreateXMLFile(std::vector<CQelStringW>& files, CQelStringW firstFile) {
  std::string folder = AssetListFolder();
  if (folder.empty()) return CQelStringW();
  // Pruning runs on each creation, so lists from earlier runs that were never removed go once they
  // are a day old.
  RemoveOldLists(folder);

  CVdlXmlSave document;
  if (!document.Create()) return CQelStringW();
  CVdlXmlNode root = document.CreateRootNode(u"SelectedAssetList");
  CVdlXmlNode first = root.AddChild(u"FirstFile");
  auto entryText = [](const CQelStringW& path) {
    // AssetListText runs before Escaped, so an '&' inside a URI is escaped too; the path's length
    // is passed explicitly when converting.
    return Escaped(CQelStringW(AssetListText(std::u16string(path.c_str(), size_t(path.GetLength()))).c_str()));
  };
  // FirstFile always precedes the FilePath elements, which follow the order of `files`.
  if (!first.IsValid() || !first.SetContentValue(entryText(firstFile))) return CQelStringW();
  for (const CQelStringW& file : files) {
    CVdlXmlNode entry = root.AddChild(u"FilePath");
    if (!entry.IsValid() || !entry.SetContentValue(entryText(file))) return CQelStringW();
  }
  unsigned char* text = nullptr;
  int length = 0;
  // The dump allocates `text`; every path below frees it with XMLWrapper_FreeMemory.
  XMLWrapper_Dump(document.GetDocument(), &text, &length, "UTF-8");
  if (!text || length <= 0) {
    XMLWrapper_FreeMemory(text);
    return CQelStringW();
  }

  std::string path;
  // A negative descriptor means no file was created; otherwise `path` holds the full name of the
  // created file.
  int fd = plat::CreateExclusiveFile(folder, NameFromNow(), &path);
  bool written = fd >= 0 && WriteAll(fd, text, size_t(length));
  // The close result is checked because an error on written data can surface only there.
  if (fd >= 0 && ::close(fd) != 0) written = false;
  XMLWrapper_FreeMemory(text);
  if (!written) {
    // Unlinks only when the file was created, so a name taken by someone else is never touched.
    if (fd >= 0) ::unlink(path.c_str());
    std::fprintf(stderr, "Could not write the asset list in %s\n", QelTerminalText(folder).c_str());
    return CQelStringW();
  }
  return CQelStringW(QelFromUTF8(path).c_str());
}

namespace {

// The file as libxml2's reader takes it, at most `limit` bytes of it.
struct BoundedInput {
  // Owned by ReadAssetList, which closes it after freeing the reader.
  int fd = -1;
  // The bytes the reader may still receive before the bound.
  size_t left = 0;
  bool cut = false;  // there was more past the bound
};

// For example, with left = 10 and length = 4096, it asks for 11 bytes; if all 11 arrive, cut is
// set and 10 are returned, and later calls return 0 so the parser sees end of input.
int ReadBounded(void* context, char* buffer, int length) {
  auto* in = static_cast<BoundedInput*>(context);
  if (length <= 0 || in->cut) return 0;
  for (;;) {
    // One byte more than is left tells a file that ends at the bound from one that goes on.
    const size_t want = std::min(size_t(length), in->left + 1);
    const ssize_t n = ::read(in->fd, buffer, want);
    // An interrupted read is retried; any other error returns -1, which the reader reports as a
    // read failure.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (size_t(n) > in->left) {
      in->cut = true;
      const int kept = int(in->left);
      in->left = 0;
      return kept;
    }
    in->left -= size_t(n);
    return int(n);
  }
}

// The reader's close callback does nothing because the descriptor belongs to ReadAssetList.
int CloseNothing(void*) { return 0; }

bool NameIs(xmlTextReaderPtr reader, const char* name) {
  const xmlChar* n = xmlTextReaderConstLocalName(reader);
  // The local name is compared case-insensitively, so a namespace prefix is ignored and "filepath"
  // matches "FilePath".
  return n && xmlStrcasecmp(n, reinterpret_cast<const xmlChar*>(name)) == 0;
}

}  // namespace

AssetListRead ReadAssetList(const std::u16string& list, size_t maxBytes,
                            const std::function<void(AssetListEntry&&)>& take) {
  if (list.empty()) return AssetListRead::kUnreadable;
  // Only a regular file: a pipe or a device would hold the reader for ever.
  BoundedInput in;
  // O_NONBLOCK keeps open from waiting on a FIFO without a writer, and O_NOCTTY keeps a terminal
  // from becoming the controlling one; fstat then rejects both.
  in.fd = ::open(QelToUTF8(list).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (in.fd < 0) return AssetListRead::kUnreadable;
  struct stat st {};
  if (::fstat(in.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in.fd);
    return AssetListRead::kUnreadable;
  }
  in.left = maxBytes;
  // No network, no DTD loaded, entities left as references, quiet.
  xmlTextReaderPtr reader = xmlReaderForIO(ReadBounded, CloseNothing, &in, nullptr, nullptr,
                                           XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!reader) {
    ::close(in.fd);
    return AssetListRead::kUnreadable;
  }
  AssetListRead result = AssetListRead::kRead;
  bool rootSeen = false;
  // The element being collected: its depth, and its text so far.
  std::optional<AssetListEntry> entry;
  std::string text;
  int entryDepth = -1;
  // The entry is moved out and reset before `take` runs. A FirstFile is always delivered, with an
  // empty path when the URI names none, while a FilePath without a path is dropped.
  auto finish = [&] {
    AssetListEntry done = std::move(*entry);
    entry.reset();
    std::optional<std::u16string> path = AssetListPath(QelFromUTF8(text));
    if (done.first) {
      done.path = path.value_or(std::u16string());
    } else {
      if (!path || path->empty()) return;
      done.path = std::move(*path);
    }
    take(std::move(done));
  };
  int step;
  // The reader returns 1 per node, 0 at the end and -1 on an error.
  while ((step = xmlTextReaderRead(reader)) == 1) {
    const int type = xmlTextReaderNodeType(reader);
    const int depth = xmlTextReaderDepth(reader);
    // Comments, processing instructions and a doctype before the root are skipped; the first
    // element decides.
    if (!rootSeen) {
      if (type != XML_READER_TYPE_ELEMENT) continue;
      rootSeen = true;
      if (!NameIs(reader, "SelectedAssetList")) {
        result = AssetListRead::kOtherRoot;
        break;
      }
      continue;
    }
    if (entry) {
      // Only the end tag at the entry's own depth closes it, so text of nested elements is
      // appended too.
      if (type == XML_READER_TYPE_END_ELEMENT && depth == entryDepth) {
        finish();
      } else if (type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_CDATA ||
                 type == XML_READER_TYPE_WHITESPACE || type == XML_READER_TYPE_SIGNIFICANT_WHITESPACE) {
        if (const xmlChar* value = xmlTextReaderConstValue(reader)) text += reinterpret_cast<const char*>(value);
      }
      continue;
    }
    // Only direct children of the root (depth 1) start entries; other elements are skipped, and so
    // are their texts.
    if (type != XML_READER_TYPE_ELEMENT || depth != 1) continue;
    const bool first = NameIs(reader, "FirstFile");
    if (!first && !NameIs(reader, "FilePath")) continue;
    entry.emplace();
    entry->first = first;
    // The attribute string is allocated by libxml2 and so freed with xmlFree.
    if (xmlChar* id = xmlTextReaderGetAttribute(reader, reinterpret_cast<const xmlChar*>("LibFileID"))) {
      entry->libFileId = QelFromUTF8(reinterpret_cast<const char*>(id));
      xmlFree(id);
    }
    text.clear();
    entryDepth = depth;
    // `<FilePath/>` produces no end-element node, so it is finished at once with empty text.
    if (xmlTextReaderIsEmptyElement(reader)) finish();
  }
  // A parse failure after the bound was passed reports kCut. A kOtherRoot break leaves step at 1,
  // and a document with no element is kUnreadable.
  if (step < 0) result = in.cut ? AssetListRead::kCut : AssetListRead::kUnreadable;
  else if (!rootSeen) result = AssetListRead::kUnreadable;
  xmlFreeTextReader(reader);
  ::close(in.fd);
  return result;
}

}  // namespace ORVGF
