/*
 * Opens, crops and saves pictures and runs the save dialog for the photo editor. SaveImgFile
 * writes through a file-system reference and maps a taken name to its own code. SaveNewImgFile
 * builds on this to retry under other names. The dialog and its final-name callback share the
 * kSaveFormats table, so the extension, the filter and the record's file type always agree. Index
 * 0 is JPEG and index 1 is BMP.
 */
#include "ImgFunc.h"

#include <cstdio>

#include "ORVImageTools.h"
#include "ReplaceFinalName.h"
#include "qel/QelFileChooser.h"
#include "qel/QelPath.h"
#include "qel/QelWideText.h"

namespace {

// {0, quality} as the record's options point at them.
constexpr int32_t kJpegQuality90[2] = {0, 90};

// fileType is what the dialog writes into the record's nFileType; extensions are matched against
// chosen names.
struct SaveFormat {
  const char16_t* name;
  std::vector<std::string> extensions;
  int32_t fileType;
};
const SaveFormat kSaveFormats[] = {
    {u"JPEG (*.jpg)", {".jpg", ".jpeg"}, 1},
    {u"BMP (*.bmp)", {".bmp"}, 2},
};

// SaveImgFile's answer when a new file's name was taken.
constexpr int32_t kNameTaken = -2;

}  // namespace

PubImage::QelPicture* OpenImgFile(const WCHAR* path, int32_t, void*, void*, int32_t) {
  // The extra arguments are ignored; the call always uses the same fixed values.
  return ORVGF::OpenImageFile(path, 1, nullptr, nullptr, 0);
}

PubImage::QelPicture* CropPictureByRect(PubImage::QelPicture* picture, const SRect32* rect) {
  if (!picture || !rect) return nullptr;
  SIZE size{0, 0};
  if (picture->GetSize(&size) != 0) return nullptr;
  // Clips the rectangle to the picture: {-10, 5, 700, 300} on a 640 x 480 picture becomes {0, 5,
  // 640, 300}.
  _QELRECT r{std::max(rect->left, 0), std::max(rect->top, 0), std::min(rect->right, size.cx),
             std::min(rect->bottom, size.cy)};
  if (r.right <= r.left || r.bottom <= r.top) return nullptr;
  // Merging first makes the crop cover every layer. The merged layer is released once the crop has
  // made its own.
  PubImage::QelLayer* merged = picture->MergeLayers();
  if (!merged) return nullptr;
  IMGCLYR_CROPRESIZE crop{r, {1, 1}, {1, 1}, 1};
  PubImage::QelLayer* part = merged->CropResize(nullptr, &crop);
  merged->Release();
  if (!part) return nullptr;
  // A copy keeps the picture's resolution and file details for saving.
  auto* out = static_cast<PubImage::QelPicture*>(picture->Copy());
  if (!out) {
    part->Release();
    return nullptr;
  }
  // Empties the copy by taking the layer at index 1 each turn until none remain. Then only the
  // cropped layer is left.
  while (out->GetLayerCount() > 0) {
    PubImage::QelLayer* l = out->GetLayer(1);
    out->RemoveLayer(1);
    if (l) l->Release();
  }
  SIZE cut{r.right - r.left, r.bottom - r.top};
  out->SetSize(&cut);
  out->InsertLayer(0, part);
  part->Release();
  return out;
}

int32_t SaveImgFile(PubImage::QelPicture* picture, const WCHAR* path, tagOutputOption* option) {
  if (!picture || !path || !*path) return -1;
  tagOutputOption plain{};
  plain.nStructSize = int32_t(sizeof plain);
  // With no record, a zeroed one with only its size set is used.
  if (!option) option = &plain;
  // A record whose size field does not match is refused with -1.
  if (option->nStructSize != int32_t(sizeof *option)) return -1;
  Qel0FSRef ref = Qel0FSRCreateWithPath(path);
  if (!ref) return -1;
  int32_t r = picture->Save(option, ref);
  Qel0FSRRelease(ref);
  // A taken name gives -2. Any other nonzero result gives -1.
  if (r == QEL_E_NAMETAKEN) return kNameTaken;
  return r == 0 ? 0 : -1;
}

int32_t SaveNewImgFile(PubImage::QelPicture* picture, std::u16string& path, tagOutputOption* option,
                       const std::function<std::u16string()>& next) {
  if (!option) return -1;
  // The new-file flag is set only for these attempts and cleared afterwards, so the caller's
  // record is back to a plain save.
  option->bNewFile = 1;
  int32_t r = SaveImgFile(picture, path.c_str(), option);
  while (r == kNameTaken && next && !(path = next()).empty()) r = SaveImgFile(picture, path.c_str(), option);
  option->bNewFile = 0;
  return r == 0 ? 0 : -1;
}

int32_t GetOpenSaveFileName(WindowRef parent, int32_t, WCHAR* name, int32_t capacity, int32_t, const WCHAR* ext,
                            const WCHAR* folder, uint64_t, tagOutputOption* option, PubImage::QelPicture*,
                            bool* replaces) {
  // With no buffer or no room, the dialog is not shown.
  if (!name || capacity <= 0) return 0;
  qel::FileChooserRequest request;
  request.action = qel::FileChooserRequest::kSave;
  request.parent = static_cast<CQelWindow*>(parent);
  request.folder = folder ? QelToUTF8(folder) : std::string();
  const std::u16string extension = ext ? ext : u"";
  // BMP is preselected only when `ext` matches a BMP extension; anything else, an empty `ext`
  // included, preselects JPEG.
  request.selectedFilter =
      qel::NameHasExtension(QelToUTF8(extension), kSaveFormats[1].extensions) ? 1 : 0;
  // A dot is added only when `ext` lacks one: "photo" with "jpg" gives "photo.jpg".
  request.name = std::u16string(name) + (extension.empty() || extension[0] == u'.' ? u"" : u".") + extension;
  for (const SaveFormat& f : kSaveFormats) request.filters.push_back({f.name, f.extensions});
  // The name's own extension when it is one of ours, else the format's.
  AskBeforeReplacingFinalName(request, parent, [](const std::string& path, int32_t filter) {
    for (const SaveFormat& f : kSaveFormats) {
      if (qel::NameHasExtension(path, f.extensions)) return path;
    }
    // For example, "pic.bmp" is kept; "pic" becomes "pic.bmp" under filter 1 and "pic.jpg" under
    // any other filter.
    return path + kSaveFormats[filter == 1 ? 1 : 0].extensions[0];
  });
  qel::FileChooserResult result = qel::RunFileChooser(request);
  if (!result.chosen || result.paths.empty()) return 0;
  const std::string& path = result.paths[0];
  const int32_t format = qel::NameHasExtension(path, kSaveFormats[1].extensions) ? 1 : 0;
  std::u16string chosen = QelFromUTF8(path);
  // Counts the terminator: with capacity 260, at most 259 units fit.
  if (chosen.size() + 1 > size_t(capacity)) {
    std::fprintf(stderr, "edit: the chosen path is too long: %s\n", QelTerminalText(path).c_str());
    return 0;
  }
  std::copy(chosen.begin(), chosen.end(), name);
  name[chosen.size()] = 0;
  if (replaces) *replaces = result.replaces;
  if (option) {
    option->nFileType = kSaveFormats[format].fileType;
    // JPEG points at the quality-90 pair; BMP gets null, the format's default.
    option->options = option->nFileType == 1 ? kJpegQuality90 : nullptr;
  }
  return 1;
}

void SplitPath(const std::u16string& path, std::u16string* folder, std::u16string* name, std::u16string* ext) {
  size_t slash = path.rfind(u'/');
  size_t start = slash == std::u16string::npos ? 0 : slash + 1;
  size_t dot = path.rfind(u'.');
  // A dot before the last slash, or one opening the name, is not an extension: "/a/.profile" gives
  // the name ".profile" and no extension. "/a/b/photo.jpg" gives "/a/b/", "photo" and ".jpg".
  if (dot == std::u16string::npos || dot < start || dot == start) dot = path.size();
  if (folder) *folder = path.substr(0, start);
  if (name) *name = path.substr(start, dot - start);
  if (ext) *ext = path.substr(dot);
}
