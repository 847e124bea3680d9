#pragma once
// The view that shows the live camera picture: an element placed in a
// panel of a window (the capture page, or the full-screen window), redrawn
// from the engine's preview picture by a 0.03 s timer that also runs the
// engine's idle step, scaled by the zoom rate, with a recording-time
// overlay "REC hh:mm:ss" while a movie is recorded. Each view keeps its own
// overlay and its timer: the full-screen view coming and going leaves the
// page's alone. Main thread only.
#include <cairo.h>

#include <cstdint>
#include <optional>
#include <string>

#include "ICaptureListener.h"
#include "IORVSource.h"
#include "qel/QelElement.h"
#include "qel/QelWindow.h"

class CPreviewView;

class CCaptureWindow {
 public:
  static constexpr uint32_t kRedrawTimer = 2007;
  static constexpr uint32_t kOverlayTimer = 2008;

  // Puts a hidden view into `host` (filling it) and starts the redraw timer.
  CCaptureWindow(ICaptureListener* listener, WindowRef window, qel::Element* host);
  virtual ~CCaptureWindow();

  void InitPlay();
  void UnInitPlay();
  void ShowHIView(bool show);
  // left, top, right, bottom; a zero width or height keeps the rectangle.
  void AdjustPreviewRect(const SRect32& rect);
  SRect32 PreviewRect() const { return m_rect; }
  // Places the view at a rectangle of its host (may reach past it, as a
  // picture filling a screen of another shape does).
  void PlaceView(const SRect32& rect);
  // The class-wide zoom rate (at least 1.0).
  static void ZoomPreviewSize(double rate);
  static double ZoomRate();
  // Switching on (from off) starts this view's overlay timer, the time
  // counted from `sinceMs` on the toolkit's clock (from now without one);
  // with `report` each second is told to the listener (code 2). Switching
  // off (from on) removes the timer.
  void ShowRecordTime(bool on, std::optional<uint64_t> sinceMs = std::nullopt, bool report = true);
  bool RecordTimeShown() const { return m_bOverlayOn; }
  // When the time shown counts from (toolkit clock); none while not shown.
  std::optional<uint64_t> RecordStartMs() const {
    return m_bOverlayOn ? std::optional<uint64_t>(m_recordStartMs) : std::nullopt;
  }
  const std::string& OverlayText() const { return m_overlayText; }
  // Draws a recording time as the view shows it (view: the picture's
  // rectangle in the context; inset: how far the text moves in from its
  // corner); answers the plate it drew on.
  static SRect32 PaintRecordTime(cairo_t* cr, const SRect32& view, const std::string& text, POINT inset = {0, 0});
  void SetConnectState(bool connected) { m_bDisconnected = !connected; }
  bool Disconnected() const { return m_bDisconnected; }

  qel::Element* View() const;
  // Frames drawn into the view since it was made.
  uint64_t FramesShown() const { return m_framesShown; }
  // The "REC" text of a recording time in seconds.
  static std::string RecordTimeText(int64_t seconds);

 private:
  static void TimerProc(void* owner, uint32_t id, void* data);
  void OnRedraw();
  void OnOverlay();

  ICaptureListener* m_pListener;
  WindowRef m_hWindow;
  CPreviewView* m_pView = nullptr;
  SRect32 m_rect{0, 0, 0, 0};
  bool m_bDisconnected = false;
  uint64_t m_lastFrame = 0;
  uint64_t m_framesShown = 0;
  uint64_t m_recordStartMs = 0;
  bool m_bOverlayOn = false;
  bool m_bReportSeconds = true;
  std::string m_overlayText = RecordTimeText(0);
};
