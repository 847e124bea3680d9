// Asset lists as the photo viewer reads them: any bytes in the file named
// after "-AssetFilePath", read as an album's list and as the files a later
// start handed over. Whatever is read, the list holds only entries it
// accepted and the picture to show first lies inside it. The same bytes,
// cut at each 0 into names, are also written as a list by the albums'
// writer: every name, whatever its bytes, reads back byte for byte.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "App.h"
#include "AssetListFile.h"
#include "CmdLineProcessor.h"
#include "FuzzSupport.h"
#include "VdlCommandLineText.h"
#include "qel/QelWideText.h"

namespace {

void WrittenNamesReadBack(const uint8_t* data, size_t size) {
  std::vector<std::string> names;
  for (size_t i = 0; i < size && names.size() < 64;) {
    const uint8_t* end = static_cast<const uint8_t*>(std::memchr(data + i, 0, size - i));
    const size_t length = (end ? size_t(end - data) : size) - i;
    if (length > 0) names.push_back('/' + std::string(reinterpret_cast<const char*>(data + i), length));
    i += length + 1;
  }
  if (names.empty()) return;
  std::vector<CQelStringW> files;
  for (const std::string& n : names) files.emplace_back(QelFromUTF8(n).c_str());
  const CQelStringW list = ORVGF::CreateXMLFile(files, files.front());
  if (list.IsEmpty()) fuzz::Fail("a list of names was not written");
  std::vector<std::string> read;
  std::string first;
  const ORVGF::AssetListRead how =
      ORVGF::ReadAssetList(list.c_str(), ORVGF::kAssetListMaxBytes, [&](ORVGF::AssetListEntry&& entry) {
        (entry.first ? first : read.emplace_back()) = QelToUTF8(entry.path);
      });
  ORVGF::RemoveAssetList(list.c_str());
  if (how != ORVGF::AssetListRead::kRead) fuzz::Fail("a list the writer wrote cannot be read");
  if (read != names || first != names.front()) fuzz::Fail("a name did not read back byte for byte");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  WrittenNamesReadBack(data, size);
  const std::string path = fuzz::WriteFile("list.xml", data, size);
  const int kUntouched = -7;
  int index = kUntouched;
  int read = CCmdLineProcessor::ParseCmdLine(QelFromUTF8(path).c_str(), index);
  FileList* list = g_pApp->GetFilelist();
  if (!read && index != kUntouched) fuzz::Fail("a list that could not be read moved the first picture");
  if (index != kUntouched && (index < 0 || size_t(index) >= list->size()))
    fuzz::Fail("the first picture lies outside the list");
  for (const tag_FILE_INFO* info : *list) {
    if (!info || info->szFilePath.empty()) fuzz::Fail("an empty entry was listed");
  }
  g_pApp->ClearFileList();

  // The same file as the files a later start handed over, read as if named
  // on the command line.
  const std::u16string text = Vardel::NamedFilesCommandLine(QelFromUTF8(path));
  int fromNuvo = kUntouched;
  index = kUntouched;
  CCmdLineProcessor::SetCommandLine(text.c_str());
  const int taken = CCmdLineProcessor::ProcessCommandLine(fromNuvo, index, 1);
  CCmdLineProcessor::SetCommandLine(nullptr);
  if (!taken && (fromNuvo != kUntouched || index != kUntouched || !list->empty()))
    fuzz::Fail("handed files that were not taken changed the list");
  if (taken && (list->empty() || index < 0 || size_t(index) >= list->size()))
    fuzz::Fail("handed files were taken but the first picture lies outside the list");
  for (const tag_FILE_INFO* info : *list) {
    if (!info || info->szFilePath.empty()) fuzz::Fail("an empty entry was listed");
  }
  g_pApp->ClearFileList();
  return 0;
}
