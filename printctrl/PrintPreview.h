#pragma once
// The interactive preview of the project's current page: the paper at a zoom
// step or fitted to the element, with scroll bars (17 pixels) when it does
// not fit and rulers along the top and left; the page drawn by the same
// renderer that prints it (texts included); over it the cells' frames while
// the pointer is over the paper, crop marks, perforation and roll-paper cut
// lines, date tokens, attention marks on pictures too small for their cell,
// the copy buttons of the picture under the pointer, and the mouse drags
// that scroll the paper, swap cells, move and resize free cells and pan a
// zoomed picture (dimmed around it). Drags are driven by the toolkit's
// pointer events (see PreviewDrag.h); nothing loops on its own.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "PreviewDrag.h"
#include "qel/QelElement.h"

class CPrintCell;
class CPrintPage;
class CPrintProject;
class CPreviewView;
class CPreviewScrollBar;
typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

class CPrintPreview {
 public:
  static const double s_zoomValues[];
  static const int s_zoomNum;
  // Theme cursors.
  enum : int32_t { kArrow = 0, kAlias = 2, kWatch = 7, kClosedHand = 8, kOpenHand = 9 };
  // Pointer codes the host hears first (notification 2127): over a cell's
  // picture as its image control reports them, elsewhere as the paper's.
  enum : int32_t {
    kCellDown = 8197, kCellMove = 8198, kCellUp = 8199, kCellRightDown = 8200, kCellDouble = 8208,
    kPaperMove = 0x40000001, kPaperDown = 0x40000002, kPaperDouble = 0x40000004, kPaperRightDown = 0x40000005,
    kPaperEnter = 0x40000007, kPaperLeave = 0x40000008,
  };
  static constexpr int32_t kRuler = 20;       // thickness of the rulers
  static constexpr uint32_t kHoverMs = 100;   // how often the pointer is looked for

  CPrintPreview(CPrintProject* project, qel::Element* element);
  CPrintPreview(const CPrintPreview&) = delete;
  CPrintPreview& operator=(const CPrintPreview&) = delete;
  virtual ~CPrintPreview();

  void InitSubUIs(const std::u16string& folder);
  void ShowPage(CPrintPage* page);
  CPrintPage* GetPage() const { return m_pPage; }
  // Places the paper, the bars and the copy buttons for the element's size.
  int OnLayout();

  // ---- zoom ----
  int _SetZoom(double z);
  int SetZoom(double z);
  // A zoom step; with `anchor` (a window point over the paper) the point of
  // the paper there stays under it.
  int DoZoom(long direction, const POINT* anchor = nullptr);
  void GetZoomState(bool& canZoomIn, bool& canZoomOut, bool& notFit) const;
  double GetZoom() const { return m_dZoom; }
  bool IsFit() const { return m_bFitZoom; }

  // ---- selection and page changes ----
  void SetActive(long cell);
  long GetActive() const { return m_nActiveCell; }
  void PageChanged();  // the shown page changed: draw it again
  void UpdateCopyBtn();
  void PrinterMarginChanged() { PageChanged(); }
  void ShowRuler(int show);
  void SetInteractive(bool on) { m_bInteractive = on; }
  bool IsInteractive() const { return m_bInteractive; }

  // ---- geometry, window coordinates ----
  // Where the paper is seen: the element less the rulers and the bars.
  SRect32 ContentRect() const { return m_rcContent; }
  // The paper as drawn; empty without a page.
  SRect32 PaperRect() const;
  // A page rectangle (device pixels of the page) as drawn on the screen.
  SRect32 PageToWindow(const SRect32& r) const;
  // A window rectangle back to page pixels.
  SRect32 WindowToPage(const SRect32& r) const;
  // The cell's rectangle on the screen (empty for a bad index); a text
  // cell's is its text's.
  SRect32 CellRect(long cell) const;
  // Where the cell's picture shows (the part inside the cell).
  SRect32 PictureRect(long cell) const;
  // Topmost cell at a window point (larger zOrder wins, then lower index);
  // -1 outside the content.
  long CellAt(POINT p) const;
  // The spot of a point on a cell (PreviewDrag's Spot); 5 when nothing there can be dragged.
  int32_t MouseSpot(long cell, POINT p) const;
  qel::Element* View() const;
  int32_t ScrollX() const { return m_nScrollX; }
  int32_t ScrollY() const { return m_nScrollY; }
  void ScrollBy(int32_t dx, int32_t dy);
  // The paper can be scrolled (zoomed past the view).
  bool NeedScroll() const;
  CPreviewScrollBar* ScrollBar(bool horizontal) const { return horizontal ? m_pScrollH : m_pScrollV; }
  bool RulersShown() const { return m_bRulers; }

  // ---- hover ----
  bool FramesShown() const { return m_bFramesShown; }
  bool HoverTimerRunning() const;
  long CopyCell() const { return m_nCopyCell; }
  bool CopyOnLeft() const { return m_bCopyOnLeft; }
  // The copy group of a side: its panel and its badge.
  qel::Element* CopyPanel(bool left) const { return m_copy[left ? 0 : 1].panel; }
  qel::Element* CopyBadge(bool left) const { return m_copy[left ? 0 : 1].badge; }
  // The cursor the preview asks for now.
  int32_t Cursor() const;
  // The centre of the mark of a picture of too low a resolution for its
  // cell (setting 23), when the cell shows one; the mark's radius.
  std::optional<POINT> AttentionAt(long cell) const;
  static constexpr double kAttentionRadius = 10;

  // ---- pointer and keys (from the view element) ----
  bool OnPointer(const qel::PointerInput& in);
  bool OnHover(POINT at);
  bool OnKey(uint32_t key, bool down);
  // The keyboard focus is the preview's (global value 2).
  bool HasKeys() const;
  CPreviewDrag& Drag() { return m_drag; }

  // ---- painting (the view element calls it) ----
  void Paint(cairo_t* cr);

  CPrintProject* Project() const { return m_pProject; }

 private:
  friend class CPreviewDrag;
  struct CopySide {
    qel::Element* panel = nullptr;  // "cata_left" / "cata_right"
    qel::Element* add = nullptr;    // "butn_22" / "butn_23"
    qel::Element* sub = nullptr;    // "butn_211" / "butn_213"
    qel::Element* num = nullptr;    // "butn_212" / "butn_21211"
    qel::Element* badge = nullptr;  // a copy of the number, shown alone
  };

  void ClearRendering();
  bool Render();  // the page at the shown size into the cache
  void Invalidate();
  void SetCursor(int32_t id);
  static int32_t s_CallBack(QelObject element, int32_t event, QELLPARAM data, void* preview);
  int32_t CallBack(qel::Element* element, int32_t event, QELLPARAM data);

  // Layout (PrintPreviewLayout.cpp).
  void LayoutBars(const SRect32& view, SIZE avail, bool& barH, bool& barV);

  // Hover (PrintPreviewHover.cpp).
  void OnMouseMessage(int32_t code, POINT at);
  void _MouseMoveOnCell(POINT at);
  // The view's tool tip: what the attention mark under the pointer means.
  void UpdateAttentionTip(const POINT* at);
  void _ShowNorFrame(bool show);
  bool _IsMouseInPaper() const;
  void SetTimer();
  void KillTimer();
  void OnTimer();
  static void s_Timer(void* owner, uint32_t id, void* data);

  // Copy buttons (PrintPreviewCopyBtns.cpp).
  void InitCopyBtns(qel::Element* root);
  void ClearCopyBtns();
  void _ShowCopyBtns(bool show);
  void _LayoutCopyBtns();
  void ClearOfMark(const SRect32& picture, SRect32* strip) const;
  void _SetCopyNumtext();
  bool CopyBtnsHeld(POINT at) const;
  bool IsPictureCell(long cell) const;

  // Keys (PrintPreviewKeys.cpp).
  bool ChooseToward(int32_t dx, int32_t dy);
  void ScrollIntoView(const SRect32& r);
  bool AskCellMenu();
  void PaintFocusRing(cairo_t* cr);

  // Painting (PrintPreviewPaint.cpp, PreviewRulers.cpp).
  void PaintFrames(cairo_t* cr);
  void PaintLines(cairo_t* cr);
  void PaintDateTokens(cairo_t* cr);
  void PaintPanFog(cairo_t* cr);
  void PaintRulers(cairo_t* cr);
  void MakePanFog();
  void ClearPanFog();

  CPrintProject* m_pProject;
  qel::Element* m_pElement;           // the control's own element
  CPreviewView* m_pView = nullptr;    // "cata_printpreview1", fills the element
  CPreviewScrollBar* m_pScrollH = nullptr;
  CPreviewScrollBar* m_pScrollV = nullptr;
  CPrintPage* m_pPage = nullptr;
  long m_nActiveCell = -1;
  bool m_bInteractive = true;
  double m_dZoom = 1.0;
  bool m_bFitZoom = true;
  int32_t m_nScrollX = 0, m_nScrollY = 0;
  SIZE m_szShown{0, 0};   // the paper as drawn, in screen pixels
  SIZE m_szPaper{0, 0};   // the paper in device pixels
  SRect32 m_rcContent{0, 0, 0, 0};
  bool m_bRulers = false;
  // Hover: the pointer over the paper shows the frames; a timer notices
  // when it has gone.
  bool m_bPointerIn = false;
  bool m_bPressOnCell = false;  // the left button went down on a cell
  bool m_bFramesShown = false;
  int32_t m_nCursor = kArrow;
  // Copy buttons: [0] left of the cell, [1] right of it.
  CopySide m_copy[2];
  bool m_bCopyOnLeft = true;
  long m_nCopyCell = -1;
  bool m_bCopyPanelOpen = false;
  // The rendered page at m_szShown, and whether it must be drawn again.
  cairo_surface_t* m_pSurface = nullptr;
  bool m_bDirty = true;
  // Date tokens drawn with the page: cell and its token.
  std::vector<std::pair<long, cairo_surface_t*>> m_tokens;
  // The whole picture of a cell being panned, dimmed, and where it lies.
  cairo_surface_t* m_pFog = nullptr;
  CPreviewDrag m_drag;
};
