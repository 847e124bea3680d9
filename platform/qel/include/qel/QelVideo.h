#pragma once
// The video element (class 'vide'): shows one decoded picture at a time,
// scaled into the element with its shape kept and centred on the element's
// background (black bars where the shapes differ). Pictures come as 32-bit
// A, R, G, B in memory, the media layer's form, of which the element keeps
// its own copy; or already in the screen's form at the size they take on
// screen, which the element takes over without a copy and draws unscaled.
#include <cstdint>
#include <vector>

#include "qel/QelCore.h"
#include "qel/QelElement.h"

namespace qel {

inline constexpr uint32_t kVideoClass = QelFourCC("vide");
// A press on the picture, told to the element's callback: the parameter
// holds the button (1 left, 2 middle, 3 right) in its low 8 bits and the
// click count (1, or 2 for the second press of a double click) above them.
inline constexpr int32_t kVideoPressEvent = 0x40000010;
// The picture's place on screen changed size (the window's layout, full
// screen, the display size): told to the callback with the new size, width
// in the low 16 bits and height above them.
inline constexpr int32_t kVideoResizeEvent = 0x40000011;

class QEL_API VideoElement : public Element {
 public:
  VideoElement(uint32_t kind, std::string name);

  // Copies the picture and redraws. `timeUs` is the picture's time in its
  // movie, kept for whoever asks what is on screen.
  void ShowFrame(const uint8_t* argb, int32_t width, int32_t height, int32_t rowBytes, int64_t timeUs);
  // Shows a picture in cairo's own 32-bit form (native words 0xXXRRGGBB),
  // taking its buffer over: `pixels` gets back the buffer of the picture
  // shown before (empty the first time), for the next picture to fill.
  void ShowNativeFrame(std::vector<uint8_t>& pixels, int32_t width, int32_t height, int32_t rowBytes,
                       int64_t timeUs);
  // Shows the background alone.
  void ClearFrame();
  bool HasFrame() const { return surface_ != nullptr; }
  int64_t FrameTimeUs() const { return time_us_; }
  // The size of the picture shown (0 x 0 without one).
  SIZE ShownPictureSize() const;
  // Pictures shown since the element was made.
  int64_t FramesShown() const { return shown_; }
  // The shape the picture is shown at (a movie whose pixels are not square
  // gives its display size here); 0 x 0: the picture's own size.
  void SetDisplaySize(SIZE size);

  // Where a picture of w x h lands inside `area`: as large as fits, its
  // shape kept, centred. Empty when either size is not positive.
  static SRect32 FitRect(const SRect32& area, int32_t w, int32_t h);
  // The size the picture takes on screen now (0 x 0 before there is one,
  // or a display size to fit): a picture of this size is drawn unscaled.
  SIZE PictureSize();

  void PaintOver(cairo_t* cr) override;
  bool TakePointer(const PointerInput& in) override;
  void LaidOut() override;
  Object* Copy() const override;

 protected:
  ~VideoElement() override;

 private:
  // Tells the callback when PictureSize() is not the one told last.
  void TellPictureSize();
  // The size pictures are fitted by: the display size, else the picture's.
  SIZE ShapeSize() const;
  // What PaintOver draws from on cr's target: the picture, or on an X
  // server its copy in the image shared with the server.
  cairo_surface_t* SourceFor(cairo_t* cr);

  cairo_surface_t* surface_ = nullptr;
  std::vector<uint8_t> native_;  // the pixels surface_ draws when taken over
  int64_t time_us_ = -1;
  int64_t shown_ = 0;
  SIZE display_{0, 0};
  SIZE told_{0, 0};
  cairo_surface_t* shared_ = nullptr;  // the copy shared with the X server
  void* shared_device_ = nullptr;      // its display
  int64_t shared_shown_ = -1;          // the picture it holds (shown_ then)
};

// The element as a video element, or null.
QEL_API VideoElement* AsVideo(QelObject h);

}  // namespace qel
