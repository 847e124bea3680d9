#pragma once
// The confirm dialog's preview: one picture per file (a photo, or a movie's
// first frame) fitted to the preview element, stepped through one at a time.
// Pictures are read on a thread as they are needed (the one shown and the
// next), and only those near the one shown are kept; a file that gives no
// picture shows an empty preview (it is still counted and sent). Stepping
// slides the next picture in from the right, the previous from the left.
#include <cstdint>
#include <memory>
#include <vector>

#include "EmailPreviewReader.h"
#include "MailFiles.h"
#include "qel/QelImageControl.h"

class CShowEmailImage {
 public:
  explicit CShowEmailImage(qel::ImageControl* panel);
  ~CShowEmailImage();
  CShowEmailImage(const CShowEmailImage&) = delete;
  CShowEmailImage& operator=(const CShowEmailImage&) = delete;

  // Starts reading the first pictures and shows the first file; 0 for an
  // empty list. The pictures read are announced to `window` (the preview's
  // own when null), which hands them to TakeReadPictures.
  int32_t Initialize(const EmailFileList* files, WindowRef window = nullptr);
  void Uninitialize();
  void SetImgcPict();
  void StepForward();
  void StepBackward();
  bool CanForward() const { return m_nIndex + 1 < Count(); }
  bool CanBackword() const { return m_nIndex > 0; }
  // (position from 1, count), or (0, 0) without files.
  void GetCurrentPicID(int32_t* position, int32_t* count) const;
  // On CEmailPreviewReader::kMsgPictureRead: keeps what was read near the
  // file shown, and shows it when it is that file's.
  void TakeReadPictures();
  // Reads nothing more (the dialog has ended): a movie being opened gives
  // up at once, a photo being read is finished on the reader's thread, and
  // what was read is dropped later.
  void StopReading();

 private:
  enum State { kUnread, kPicture, kNoPicture };
  struct Slot {
    State state = kUnread;
    qel::Picture* picture = nullptr;
  };
  int32_t Count() const { return int32_t(m_slots.size()); }
  bool Near(int32_t index) const { return index >= m_nIndex - 1 && index <= m_nIndex + 1; }
  void Drop(int32_t index);
  // Lets go of what lies away from the file shown and asks for that file and the next.
  void Follow();

  qel::ImageControl* m_pPanel;
  std::unique_ptr<CEmailPreviewReader> m_reader;
  std::vector<Slot> m_slots;
  int32_t m_nIndex = -1;
};
