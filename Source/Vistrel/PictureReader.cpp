/*
 * Provides the picture reader that the viewer uses to get picture sizes, full pictures and
 * thumbnails through the imaging library, plus the text shown when no picture appears.
 * GetPictureReader returns the reader stored by SetPictureReader, or a single default reader when
 * none is stored. Open and OpenThumb both fill open options, open the file and hand the result to
 * Finish, which reports the full size and returns the picture's handle. NoPictureText picks a
 * message by checking, in turn, command-line refusals, the file's header and decode budget, and
 * whether the file exists.
 */
#include "PictureReader.h"

#include <unistd.h>

#include <atomic>

#include "CmdLineProcessor.h"
#include "VdlCommandLineText.h"
#include "img/ImageFile.h"
#include "qel/QelImage.h"
#include "qel/QelWideText.h"

namespace {

// Pictures decoded by the imaging library into toolkit pictures.
class CImagingPictureReader : public CPictureReader {
 public:
  // Only the header is read. The size is zeroed first, so any failure, including a header that
  // gives a zero or negative dimension, leaves 0 x 0 and returns false.
  bool ReadSize(const std::u16string& path, SIZE& size) override {
    size = SIZE{0, 0};
    img::ImageInfo info;
    if (img::ReadImageInfo(QelToUTF8(path), info) != img::Status::kOk) return false;
    size = SIZE{info.width, info.height};
    return size.cx > 0 && size.cy > 0;
  }

  PubImage::QelPicture* Open(const std::u16string& path, int32_t reduction, ImgAbortProc abort, void* extra,
                             SIZE* fullSize) override {
    QelImageOpenOptions o;
    o.nStructSize = sizeof(o);
    o.nSupportDepth = 0x00FFFFFF;
    o.nImportMode = 6;
    // Maps the reduction factor to a level by threshold: 1 gives 0, 3 gives 1, 5 gives 2, and 8 or
    // more gives 3.
    o.eDeflatelevel = reduction >= 8 ? 3 : reduction >= 4 ? 2 : reduction >= 2 ? 1 : 0;
    o.ProcAbort = abort;
    o.pExtra = extra;
    return Finish(qel::OpenPictureFile(QelToUTF8(path), &o), fullSize);
  }

  PubImage::QelPicture* OpenThumb(const std::u16string& path, SIZE box, ImgAbortProc abort, void* extra,
                                  SIZE* fullSize) override {
    QelImageOpenOptions o;
    o.nStructSize = sizeof(o);
    o.nSupportDepth = 512;
    o.nSupportChrom = 1;
    o.nImportMode = 7;
    // The thumbnail is fitted into the box with its proportions kept (bThumbFixedRatio).
    o.nThumbWidth = box.cx;
    o.nThumbHeight = box.cy;
    o.bThumbFixedRatio = 1;
    o.ProcAbort = abort;
    o.pExtra = extra;
    return Finish(qel::OpenPictureFile(QelToUTF8(path), &o), fullSize);
  }

 private:
  // A failed open gives null and leaves fullSize untouched. fullSize is optional, and the toolkit
  // picture is the handle held by the opened picture.
  static PubImage::QelPicture* Finish(qel::Picture* picture, SIZE* fullSize) {
    if (!picture) return nullptr;
    if (fullSize) *fullSize = picture->FullSize();
    return static_cast<PubImage::QelPicture*>(picture->Handle());
  }
};

CPictureReader* DefaultReader() {
  // A function-local static is built once on first use. C++ makes that first construction
  // thread-safe.
  static CImagingPictureReader reader;
  return &reader;
}

// Null means the default reader is used. The release store in SetPictureReader pairs with the
// acquire load in GetPictureReader, so a reader stored on one thread is seen fully built on
// another.
std::atomic<CPictureReader*> g_reader{nullptr};

}  // namespace

CPictureReader* GetPictureReader() {
  CPictureReader* r = g_reader.load(std::memory_order_acquire);
  return r ? r : DefaultReader();
}

// Storing null brings back the default reader. The reader is not owned here, so it must outlive
// every caller that gets it.
void SetPictureReader(CPictureReader* reader) { g_reader.store(reader, std::memory_order_release); }

std::u16string NoPictureText(const std::u16string& path) {
  if (path.empty()) {
    // Named pictures or folders that held none to show: say why.
    if (!CCmdLineProcessor::Refusal().empty()) return CCmdLineProcessor::Refusal();
    // Started on a file whose name could not be handed over: say which, and why.
    const std::vector<std::u16string>& refused = Vardel::RefusedArguments();
    if (!refused.empty()) {
      // Keeps only the last path component: "/home/a/x.jpg" gives "x.jpg", and a name with no
      // slash is used whole.
      const size_t slash = refused.front().rfind(u'/');
      const std::u16string name = slash == std::u16string::npos ? refused.front() : refused.front().substr(slash + 1);
      return u"\u201C" + QelIsolatedName(name) + u"\u201D cannot be opened: its name holds a double quote";
    }
    return u"No picture to show";
  }
  const std::string file = QelToUTF8(path);
  img::ImageInfo info;
  img::Status s = img::ReadImageInfo(file, info);
  // The picture counts as too large either when the header read says so or when the header reads
  // but the default decode budget refuses it.
  if (s == img::Status::kTooLarge ||
      (s == img::Status::kOk && img::CheckDecodeBudget(info, img::DecodeOptions{}) != img::Status::kOk)) {
    return u"This picture is too large to show";
  }
  // A file there whose read gave no picture: its header, or its data (a
  // JPEG whose scans ask more than any picture of its size), was refused.
  if (access(file.c_str(), F_OK) == 0) return u"This file cannot be shown as a picture";
  return u"No picture to show";
}

SIZE PictureSize(PubImage::QelPicture* p) {
  SIZE size{0, 0};
  // A non-zero return from GetSize is taken as failure and gives 0 x 0, as does a null picture.
  if (p && p->GetSize(&size) != 0) size = SIZE{0, 0};
  return size;
}
