// A "text/uri-list" dropped on a window, as a desktop hands it over: any
// bytes. Taken or not, what comes back is a bounded list of absolute paths
// of local files, and a list refused leaves the output as it was.
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "qel/QelInput.h"
#include "qel/QelWideText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::u16string> paths{u"before"};
  const bool taken = qel::input::FilesFromUriList(reinterpret_cast<const char*>(data), size, &paths);
  if (!taken) {
    if (paths.size() != 1 || paths[0] != u"before") fuzz::Fail("a refused list changed the output");
    return 0;
  }
  if (paths.empty() || paths.size() > qel::input::kMaxDropFiles) fuzz::Fail("the list is not bounded");
  for (const std::u16string& p : paths) {
    if (p.empty() || p[0] != u'/') fuzz::Fail("a path is not absolute");
    if (p.find(u'\0') != std::u16string::npos) fuzz::Fail("a path holds a 0");
    // The name's bytes, whatever they are, are held without loss.
    if (QelFromUTF8(QelToUTF8(p)) != p) fuzz::Fail("a path does not stand for its bytes");
  }
  return 0;
}
