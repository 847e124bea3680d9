// The headless backend: windows exist only as element trees with bounds;
// modal loops are answered from the test API's queue.
#include <cairo.h>

#include <cstdio>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "HeadlessBackend.h"
#include "qel/QelBackend.h"
#include "qel/QelHeadless.h"
#include "qel/QelInput.h"
#include "qel/QelPaint.h"

namespace qel {

namespace headless {

std::deque<ModalAnswer>& ModalAnswers() {
  static std::deque<ModalAnswer> answers;
  return answers;
}

std::deque<FileChooserResult>& FileChooserAnswers() {
  static std::deque<FileChooserResult> answers;
  return answers;
}

std::vector<FileChooserRequest>& FileChooserLog() {
  static std::vector<FileChooserRequest> log;
  return log;
}

std::vector<std::pair<CQelWindow*, int32_t>>& CursorLog() {
  static std::vector<std::pair<CQelWindow*, int32_t>> log;
  return log;
}

void ApplyAnswer(CQelModalWnd* w, const ModalAnswer& a) {
  if (!CQelWindow::FetchQelWindow(w) || !w->InModal()) return;
  switch (a.kind) {
    case ModalAnswer::kButton:
      if (!Click(w, a.button.c_str())) {
        std::fprintf(stderr, "qel headless: no enabled \"%s\" in the modal window; cancelled\n",
                     a.button.c_str());
        w->EndModal(CQelModalWnd::kResultCancel);
      }
      break;
    case ModalAnswer::kKey:
      PressKey(w, a.key);
      break;
    case ModalAnswer::kResult:
      w->EndModal(a.result);
      break;
    case ModalAnswer::kAction:
      if (a.action) a.action(w);
      if (!a.button.empty() && CQelWindow::FetchQelWindow(w) && w->InModal() && !w->ModalEnding() &&
          !Click(w, a.button.c_str())) {
        std::fprintf(stderr, "qel headless: no enabled \"%s\" in the modal window; cancelled\n", a.button.c_str());
        w->EndModal(CQelModalWnd::kResultCancel);
      }
      break;
  }
}

}  // namespace headless

namespace {

class HeadlessBackend : public Backend {
 public:
  const char* Name() const override { return "headless"; }
  void WindowCreated(CQelWindow*) override {}
  void WindowDestroyed(CQelWindow* w) override {
    // A later window may come at the same address.
    std::erase_if(headless::CursorLog(), [w](const auto& shown) { return shown.first == w; });
  }
  void WindowShown(CQelWindow*, int32_t) override {}
  void WindowBoundsChanged(CQelWindow*) override {}
  void WindowTitleChanged(CQelWindow*) override {}
  void Invalidate(CQelWindow*) override {}
  // What a display would show over the whole window: its root's cursor,
  // noted each time it changes.
  void CursorChanged(CQelWindow* w) override {
    qel::Element* root = w->Root();
    if (!root) return;
    auto& log = headless::CursorLog();
    for (auto it = log.rbegin(); it != log.rend(); ++it) {
      if (it->first != w) continue;
      if (it->second == root->CursorId()) return;
      break;
    }
    log.emplace_back(w, root->CursorId());
  }
  void ModalStarted(CQelWindow* w) override {
    auto& answers = headless::ModalAnswers();
    if (answers.empty()) return;
    headless::ModalAnswer a = answers.front();
    answers.pop_front();
    auto* modal = static_cast<CQelModalWnd*>(w);
    // Through the loop, as a user would answer once the dialog is up.
    RunOnMain([modal, a] { headless::ApplyAnswer(modal, a); });
  }
  bool CanAnswerModal() const override { return !headless::ModalAnswers().empty(); }
  FileChooserResult RunFileChooser(const FileChooserRequest& request) override {
    // Without the program's functions: the log outlives the plug-in that
    // asked, whose code they are.
    FileChooserRequest logged = request;
    logged.told = nullptr;
    logged.finalName = nullptr;
    logged.replaceFinal = nullptr;
    headless::FileChooserLog().push_back(std::move(logged));
    auto& answers = headless::FileChooserAnswers();
    if (answers.empty()) {
      std::fprintf(stderr, "qel headless: no answer scripted for a file chooser; cancelled\n");
      return {};
    }
    FileChooserResult r = answers.front();
    answers.pop_front();
    // The program hears the chooser show, then the format and the file the
    // answer chose, as the user's choosing them tells it; a pane first.
    FileChooserEvent shown;
    shown.filter = request.filters.empty() ? -1 : request.selectedFilter;
    if (request.told) request.told(shown);
    const int32_t showing = request.filters.empty() ? -1 : shown.filter;
    if (r.chosen && r.filter < 0) r.filter = showing;
    const bool otherFilter = r.filter >= 0 && r.filter != showing;
    if (FileChooserPane* pane = request.pane; pane && pane->changed) {
      if (otherFilter) pane->changed(*pane, FileChooserPane::kFilter, {}, r.filter, {});
      if (!r.paths.empty()) pane->changed(*pane, FileChooserPane::kSelection, {}, r.filter, r.paths.front());
    }
    if (request.told) {
      FileChooserEvent e;
      if (otherFilter) {
        e.kind = FileChooserEvent::kFilter;
        e.filter = r.filter;
        request.told(e);
      }
      if (!r.paths.empty()) {
        e.kind = FileChooserEvent::kSelection;
        e.file = r.paths.front();
        request.told(e);
      }
    }
    return r;
  }
  // The pointer where it was last recorded.
  void RefreshPointer(CQelWindow* w) override {
    POINT at{0, 0};
    if (!w || !QelGetCursorPos(&at)) return;
    const SRect32 b = w->Bounds();
    POINT local{at.x - b.left, at.y - b.top};
    if (local.x < 0 || local.y < 0 || at.x >= b.right || at.y >= b.bottom) local = POINT{0, 0};
    PointerInput move;
    move.kind = PointerInput::kMove;
    move.at = local;
    input::Pointer(w, move);
  }
  SRect32 ScreenBounds() override { return SRect32{0, 0, 1440, 900}; }
  SRect32 WorkArea() override { return SRect32{0, 22, 1440, 900}; }
  bool AnimationsEndAtOnce() const override { return true; }
  // The window's surface is its rendering now, at its laid-out size.
  cairo_t* BeginWindowContext(CQelWindow* w) override {
    if (!w || !w->Root()) return nullptr;
    const SIZE size = w->Root()->LaidOutSize();
    if (size.cx <= 0 || size.cy <= 0) return nullptr;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.cx, size.cy);
    cairo_t* cr = cairo_create(s);
    cairo_surface_destroy(s);  // the context keeps it
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
      cairo_destroy(cr);
      return nullptr;
    }
    PaintTree(cr, w->Root());
    contexts_.insert(cr);
    return cr;
  }
  bool EndWindowContext(CQelWindow*, cairo_t* cr) override {
    if (!contexts_.erase(cr)) return false;
    cairo_destroy(cr);
    return true;
  }

 private:
  std::set<cairo_t*> contexts_;
};

}  // namespace

std::unique_ptr<Backend> MakeHeadlessBackend() { return std::make_unique<HeadlessBackend>(); }

}  // namespace qel
