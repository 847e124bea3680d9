/*
 * Shows the files to be mailed one at a time in an image control, with pictures read on a
 * CEmailPreviewReader's thread. Initialize makes one Slot for each file and a reader for them.
 * Follow then drops the slots away from m_nIndex and asks the reader for the shown file and the
 * next. Reads come back through TakeReadPictures, which turns each DIB into a picture and keeps it
 * only while its index is still near the one shown. Each slot holds one reference to its picture,
 * released on Drop, on replacement and in Uninitialize.
 */
#include "ShowEmailImage.h"

#include <cassert>

#include "DibHelper.h"
#include "qel/QelWindow.h"

CShowEmailImage::CShowEmailImage(qel::ImageControl* panel) : m_pPanel(panel) {
  // SetImgcPict and the steps use the panel without a check.
  assert(panel != nullptr && "NULL!=m_pPanel");
  // Back and next slide the pictures, so the user sees which way they went.
  m_pPanel->SetSlideTransition(true);
}

CShowEmailImage::~CShowEmailImage() {
  m_pPanel->SetSlideTransition(false);  // nothing kept for a slide
  Uninitialize();
}

int32_t CShowEmailImage::Initialize(const EmailFileList* files, WindowRef window) {
  // An empty or missing list leaves what was shown before as it is.
  if (!files || files->empty()) return 0;
  Uninitialize();
  SIZE size = m_pPanel->LaidOutSize();
  // Before layout the laid-out size may be zero; the frame's size is used then.
  if (size.cx <= 0 || size.cy <= 0) size = m_pPanel->FrameSize();
  if (!window && m_pPanel->HostWindow()) window = m_pPanel->HostWindow()->GetWindowRef();
  std::vector<CEmailPreviewReader::Source> sources;
  for (const _EMAILFILEINFO* file : *files) {
    CEmailPreviewReader::Source source;
    // A null entry still gets a default Source and a slot, so slot and file indexes match.
    if (file) {
      source.path = file->path;
      source.movie = file->kind == kMailMovie;
    }
    sources.push_back(std::move(source));
  }
  m_slots.assign(sources.size(), Slot{});
  m_reader = std::make_unique<CEmailPreviewReader>(std::move(sources), size, window);
  m_nIndex = 0;
  Follow();
  SetImgcPict();
  return 1;
}

void CShowEmailImage::Uninitialize() {
  // The panel lets go of the shown picture before the slots release theirs.
  if (m_pPanel) m_pPanel->SetPict(nullptr);
  m_reader.reset();
  for (Slot& slot : m_slots) {
    if (slot.picture) slot.picture->Release();
  }
  m_slots.clear();
  m_nIndex = -1;
}

void CShowEmailImage::Drop(int32_t index) {
  Slot& slot = m_slots[size_t(index)];
  // An unread slot holds no picture: there is nothing to release or forget.
  if (slot.state == kUnread) return;
  if (slot.picture) slot.picture->Release();
  slot = Slot{};
  m_reader->Forget(index);
}

void CShowEmailImage::Follow() {
  for (int32_t i = 0; i < Count(); ++i) {
    // With m_nIndex 3, only slots 2, 3 and 4 are kept; 2 stays if it was already read, but it is
    // not asked for again.
    if (!Near(i)) Drop(i);
  }
  std::vector<int32_t> wanted{m_nIndex};
  if (CanForward()) wanted.push_back(m_nIndex + 1);
  m_reader->Want(std::move(wanted));
}

void CShowEmailImage::TakeReadPictures() {
  if (!m_reader) return;
  bool shown = false;
  for (const CEmailPreviewReader::Read& read : m_reader->Take()) {
    const int32_t index = read.first;
    qel::Picture* picture = nullptr;
    if (read.second) {
      PubImage::QelPicture* made = Dib2Pict(read.second);
      // A failed conversion leaves picture null, and the slot becomes kNoPicture, shown empty; the
      // DIB is deleted either way.
      if (made) picture = qel::Picture::From(reinterpret_cast<QelObject>(made));
      DIBDelete(read.second);
    }
    // A read for a file no longer near (the user stepped on) is released and forgotten by the
    // reader; an index out of range is only released.
    if (index < 0 || index >= Count() || !Near(index)) {
      if (picture) picture->Release();
      if (index >= 0 && index < Count()) m_reader->Forget(index);
      continue;
    }
    Slot& slot = m_slots[size_t(index)];
    if (slot.picture) slot.picture->Release();
    slot.picture = picture;
    slot.state = picture ? kPicture : kNoPicture;
    // Only a read for the shown file sets the panel again.
    shown = shown || index == m_nIndex;
  }
  if (shown) SetImgcPict();
}

void CShowEmailImage::StopReading() {
  if (m_reader) m_reader->Stop();
}

void CShowEmailImage::SetImgcPict() {
  // Before Initialize and after Uninitialize m_nIndex is -1, and nothing is set.
  if (m_nIndex < 0 || m_nIndex >= Count()) return;
  m_pPanel->SetFitMode(true);
  // Empty until the file's picture is read, or for a file that gives none.
  m_pPanel->SetPict(m_slots[size_t(m_nIndex)].picture);
}

void CShowEmailImage::StepForward() {
  if (!CanForward()) return;
  ++m_nIndex;
  Follow();
  SetImgcPict();
  m_pPanel->StartSlide(true);
}

void CShowEmailImage::StepBackward() {
  if (!CanBackword()) return;
  --m_nIndex;
  Follow();
  SetImgcPict();
  m_pPanel->StartSlide(false);
}

void CShowEmailImage::GetCurrentPicID(int32_t* position, int32_t* count) const {
  // Five files with index 2 give (3, 5); after Uninitialize, (0, 0).
  const bool any = !m_slots.empty() && m_nIndex >= 0;
  if (position) *position = any ? m_nIndex + 1 : 0;
  if (count) *count = any ? Count() : 0;
}
