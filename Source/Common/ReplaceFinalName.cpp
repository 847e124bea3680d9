/*
 * Fills a chooser request with a name builder and a replace question, and builds names with an
 * added extension.
 */
#include "ReplaceFinalName.h"

#include "DlgWarning.h"
#include "qel/QelWideText.h"

void AskBeforeReplacingFinalName(qel::FileChooserRequest& request, WindowRef parent,
                                 std::function<std::string(const std::string& confirmed, int32_t filter)> finalName) {
  request.finalName = std::move(finalName);
  request.replaceFinal = [parent](const std::string& finalPath) {
    // A path with no slash gives npos, and npos + 1 wraps to 0, so the whole path is used;
    // "/tmp/b.jpg" gives "b.jpg".
    const std::u16string name = QelFromUTF8(finalPath.substr(finalPath.rfind('/') + 1));
    const std::u16string text =
        qel_format(u"The file would be saved as \u201C%s\u201D, with its type\u2019s extension, and a file of that "
                   u"name is already in that folder.\n\nReplace that file?",
                   QelIsolatedName(name).c_str());
    // Replacing a file is never what Return does.
    const WarningButtons words{u"Replace", {}, true};
    // Only an answer of 0 allows the replacement; any other answer keeps the old file.
    return vMessageBox(parent, text.c_str(), nullptr, kWarnOKCancel, words) == 0;
  };
}

std::string WithExtension(const std::string& path, const std::string& extension, const std::vector<std::string>& kept) {
  return qel::NameHasExtension(path, kept) ? path : path + extension;
}
