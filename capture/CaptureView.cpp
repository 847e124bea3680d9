// The capture album: building its three albums, loading the folder, the
// album notifications and the view's private message.
#include "CaptureView.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "AlbumRecords.h"
#include "CDIBGetThread.h"
#include "ORVGF.h"
#include "qel/QelMessage.h"
#include "qel/QelWideText.h"
#include "qel/QelWindow.h"

namespace fs = std::filesystem;

namespace {

// Resource string ids for the selector; added in this order they become entries 0, 1 and 2,
// matching album indexes all, photos and movies.
constexpr uint32_t kTextAll = 24, kTextPhotos = 25, kTextMovies = 26;

PubQelmar::QelAlbum* AsAlbum(QelObject o) { return static_cast<PubQelmar::QelAlbum*>(o); }

// Latest first; equal times by path, descending, letter case ignored.
bool Newer(const _THUMBDATA* a, const _THUMBDATA* b) {
  // For example, two files with equal times compare by path, ignoring letter case, and the larger
  // path comes first.
  if (a->fileTime != b->fileTime) return b->fileTime < a->fileTime;
  return _cstrcmpi(a->path, b->path) > 0;
}

}  // namespace

CCaptureView::CCaptureView(PubQelmar::QelPanel* panel, ICaptureListener* listener, WindowRef window)
    : m_pPanel(panel), m_pListener(listener), m_hWindow(window) {
  // A ratio that is zero, negative or NaN falls back to 1.0; at ratio 1.5 thumbnails are 120 x 90.
  double ratio = ORVGF::vGetQelmarUIRatio();
  if (!(ratio > 0)) ratio = 1.0;
  m_thumb = SIZE{int32_t(80 * ratio), int32_t(60 * ratio)};
  // hardware_concurrency may return 0, so the batch is kept within 1..8.
  m_batch = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
  if (auto* w = CQelWindow::FetchQelWindow(window)) {
    // The handler captures this, which is why the destructor unregisters it whenever
    // m_bMessageHooked is set.
    w->RegisterMessage(kAlbumMessage, [this](QELWPARAM wp, QELLPARAM lp, bool& handled) {
      handled = true;
      return OnMessage(wp, lp);
    });
    m_bMessageHooked = true;
  }
  BuildUI();
}

CCaptureView::~CCaptureView() {
  // UnInit runs first so the thumbnail worker is stopped and the albums are emptied before the
  // database and the albums are released.
  UnInit();
  if (m_bMessageHooked) {
    if (auto* w = CQelWindow::FetchQelWindow(m_hWindow)) w->UnregisterMessage(kAlbumMessage);
  }
  delete m_pDB;
  // The first album was retained, the copies came with their own reference;
  // the page holds its own references to all three.
  for (PubQelmar::QelAlbum*& a : m_pAlbums) {
    if (a) reinterpret_cast<PubQelmar::QelElement*>(a)->Release();
    a = nullptr;
  }
}

void CCaptureView::BuildUI() {
  if (!m_pPanel) return;
  // Without the selector nothing is built and every album pointer stays null, which each user of
  // m_pAlbums checks.
  auto* selector = reinterpret_cast<PubQelmar::QelComboBox*>(m_pPanel->GetElementByName("comb_default11", 1));
  if (!selector) return;
  m_pSelector = selector;
  selector->ResetContent();
  selector->ShowTips(1);
  for (uint32_t id : {kTextAll, kTextPhotos, kTextMovies}) {
    std::u16string text = ORVGF::vLoadResString(id);
    int32_t at = selector->AddString(text.c_str());
    if (at >= 0) selector->SetTip(at, text.c_str());
  }
  // If any of the three entries could not be added, the albums stay unbuilt so selector entries
  // and album indexes cannot disagree.
  if (selector->GetCount() != 3) return;
  selector->SetSel(m_nShown);
  auto* first = reinterpret_cast<PubQelmar::QelElement*>(m_pPanel->GetElementByName("albumtable", 1));
  PubQelmar::QelPanel* thumb = ORVGF::vLoadPanel(u"CaptureThumb.aui");
  if (!first || !thumb) {
    if (thumb) thumb->Release();
    std::fprintf(stderr, "capture album: no \"albumtable\" or no thumbnail template\n");
    return;
  }
  SIZE size{0, 0};
  // The template's size becomes each album's thumbnail cell size below.
  thumb->GetSFSSize(&size);
  if (auto* area = qel::Element::From(thumb->GetElementByName("view_ThumbImage", 1))) {
    m_area = area->FrameSize();
    m_areaMargin = area->Margin();
  }
  // The photo and movie albums are copies of the first, beside it.
  PubQelmar::QelPanel* parent = first->GetPanel();
  // next is the element after the first album; both copies are inserted before it, giving the
  // order all, photos, movies, or they are appended when the first album is last.
  qel::Element* next = nullptr;
  if (auto* p = qel::Element::From(parent)) {
    const auto& kids = p->Children();
    auto it = std::find(kids.begin(), kids.end(), qel::Element::From(first));
    if (it != kids.end() && ++it != kids.end()) next = *it;
  }
  m_pAlbums[0] = AsAlbum(first);
  // Balances the destructor's Release for this album.
  first->Retain();
  for (int i = 1; i < 3; ++i) {
    auto* copy = static_cast<PubQelmar::QelElement*>(Qel0CopyObject(first));
    if (copy && parent) {
      copy->PutInsidePanel(parent, next ? reinterpret_cast<PubQelmar::QelElement*>(next->Handle())
                                        : static_cast<PubQelmar::QelElement*>(ADDEleEnd));
    }
    m_pAlbums[i] = AsAlbum(copy);  // keeps the copy's own reference
  }
  for (int i = 0; i < 3; ++i) {
    PubQelmar::QelAlbum* a = m_pAlbums[i];
    if (!a) continue;
    a->SetThumbWidth(size.cx);
    a->SetThumbHeight(size.cy);
    a->SetTemplate(thumb);
    a->SetMinLayoutNum(1);
    a->SetMaxLayoutNum(999);
    a->SetSingleSelect(0);
    a->SetAdjustImageMode(1);
    a->SetKeyAction(1);
    a->SetHorizontal(1);
    a->SetHScrlShowState(1);
    a->SetVScrlShowState(1);
    // Stores album i as the data of selector entry i, pairing each entry with its album.
    selector->SetItemData(i, a);
    // Only the album at m_nShown starts visible.
    reinterpret_cast<PubQelmar::QelElement*>(a)->Show(i == m_nShown);
  }
  // Drops this function's reference to the template after each album has been given it.
  thumb->Release();
}

int32_t CCaptureView::Init(const WCHAR* folder) {
  // Nothing is stored when any of these is missing.
  if (!m_pPanel || !m_pListener || !folder) return 0;
  m_strFolder = folder;
  return LoadFolder();
}

void CCaptureView::UnInit() {
  // The worker stops first, and callbacks are unhooked so ResetContent cannot reach OnAlbumEvent;
  // m_bDeleting marks the reset, and records are freed only once no album lists them.
  StopThumbThread();
  HookAlbums(false);
  m_bDeleting = true;
  for (PubQelmar::QelAlbum* a : m_pAlbums) {
    if (a) a->ResetContent();
  }
  m_bDeleting = false;
  FreeRecords();
}

bool CCaptureView::IsSupported(const std::u16string& path, int32_t* type) const {
  int t = 0;
  // Only types 1 and 2 are accepted; *type is written only on success.
  if (!ORVGF::vIsSupportFile(path, &t) || (t != 1 && t != 2)) return false;
  *type = t;
  return true;
}

int32_t CCaptureView::LoadFolder() {
  std::error_code ec;
  fs::path folder(QelToUTF8(m_strFolder));
  if (m_strFolder.empty() || !fs::is_directory(folder, ec)) return 0;
  // The database is created once and reused on later loads.
  if (!m_pDB) m_pDB = new CDBManager();
  // Without a usable database the album makes its thumbnails every time.
  if (!m_pDB->Connect(m_strFolder.c_str())) std::fprintf(stderr, "capture album: no thumbnail cache for %s\n",
                                                         QelTerminalText(folder.string()).c_str());

  std::vector<_THUMBDATA*> found;
  // Any directory error ends the scan quietly, keeping what was found so far.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    std::u16string path = QelFromUTF8(it->path().string());
    int32_t type = 0;
    if (!IsSupported(path, &type)) continue;
    auto* record = new _THUMBDATA(type, path.c_str());
    ORVGF::vGetFileModifyTime(path, record->fileTime);
    found.push_back(record);
  }
  // Sorting before insertion puts the newest file first in every album.
  std::sort(found.begin(), found.end(), Newer);
  m_bInserting = true;
  for (_THUMBDATA* record : found) {
    m_records.push_back(record);
    if (m_pAlbums[0]) m_pAlbums[0]->InsertTail(record);
    // TypeAlbum sends type 1 to album 1 and anything else to album 2, so each record sits in two
    // albums.
    if (PubQelmar::QelAlbum* typed = m_pAlbums[TypeAlbum(record->type)]) typed->InsertTail(record);
  }
  m_bInserting = false;
  // Callbacks are hooked only after filling, so the insertions raise no events into the view.
  HookAlbums(true);
  // Focus goes to the first item, or to -1 (nothing) for an empty album, and notification 18 is
  // sent.
  if (PubQelmar::QelAlbum* shown = ShownAlbum()) ResetFocus(shown, shown->GetNumOfItem() > 0 ? 0 : -1, true);
  return 1;
}

void CCaptureView::HookAlbums(bool on) {
  // A call with the current state does nothing; null albums are skipped.
  if (on == m_bHooked) return;
  for (PubQelmar::QelAlbum* a : m_pAlbums) {
    auto* e = reinterpret_cast<PubQelmar::QelElement*>(a);
    if (e) e->SetCallback(on ? &CCaptureView::OnAlbumEvent : nullptr, on ? this : nullptr);
  }
  m_bHooked = on;
}

void CCaptureView::ResetFocus(PubQelmar::QelAlbum* album, int32_t index, bool notify) {
  if (!album) return;
  tagAlbumCurrentNotify current{{index, 1}};
  album->SetCurrentIndex(&current);
  // Index -1 clears the selection instead of selecting an item.
  tagAlbumSeleNotify select{{index, index >= 0 ? 1 : 0, 1}};
  album->SetSelect(&select);
  album->NavigateItem(0);
  if (notify) Notify(18, index, album);
}

void CCaptureView::Notify(int32_t code, int32_t index, PubQelmar::QelAlbum* album) {
  if (!m_pListener) return;
  // The message lives on the stack, so the listener may read it only during Receive.
  _AlbumOptMsg message{code, index, album};
  m_pListener->Receive(kCaptureAlbumEvent, &message, this);
}

void CCaptureView::FreeRecords() {
  // The worker must be stopped before the lock is taken and the records are deleted, since it
  // reads them.
  StopThumbThread();
  {
    std::lock_guard<std::mutex> lock(m_lock);
    // Bitmaps the worker finished that never reached the main thread are freed here.
    for (Ready& r : m_ready) delete[] r.dib;
    m_ready.clear();
    m_walk.clear();
  }
  for (_THUMBDATA* record : m_records) delete record;
  m_records.clear();
  m_broken.clear();
}

void CCaptureView::Forget(_THUMBDATA* record) {
  m_broken.erase(record);
  m_records.erase(std::remove(m_records.begin(), m_records.end(), record), m_records.end());
  // The record is deleted here, so every other holder of the pointer must be done with it.
  delete record;
}

uint32_t CCaptureView::DoMouseMsg(uint32_t message, intptr_t, intptr_t lParam) {
  // Anything outside 512..525 is left for the panel.
  if (message < 512 || message > 525) return 0x1000000;
  auto* album = reinterpret_cast<PubQelmar::QelElement*>(ShownAlbum());
  qel::Element* e = album ? qel::Element::From(album) : nullptr;
  if (!e || !e->EffectivelyVisible() || !e->EffectivelyEnabled()) return 0xFF000000u;
  // The coordinates are the signed low and high 16 bits: lParam 0xFFF6000A gives x 10 and y -10.
  POINT p{int32_t(int16_t(lParam & 0xFFFF)), int32_t(int16_t((lParam >> 16) & 0xFFFF))};
  SRect32 r = e->Bounds();
  // Bounds are half-open, so a point on the right or bottom edge counts as outside.
  if (p.x < r.left || p.y < r.top || p.x >= r.right || p.y >= r.bottom) return 1;
  if (message == 516) {
    POINT local{p.x - r.left, p.y - r.top};
    int32_t index = -1;
    ShownAlbum()->GetIndexByPoint(&index, &local);
    tagQueryAlbumSeleArg q{{index, 0}};
    // Focus moves to the clicked item, without notification, only when the query succeeds with a
    // zero answer; otherwise the current selection is kept.
    if (index >= 0 && ShownAlbum()->QuerySelect(&q) >= 0 && !q.answer) {
      ResetFocus(ShownAlbum(), index, false);
    }
  } else if (message == 517) {
    if (auto* w = CQelWindow::FetchQelWindow(m_hWindow)) {
      bool handled = false;
      // Sends message 514 with zero parameters through the window before reporting 258.
      w->DispatchMapped(514, 0, 0, handled);
    }
    return 258;
  }
  return 2;
}

int32_t CCaptureView::DoAlbumCall(int32_t code, int32_t value, const void* data) {
  PubQelmar::QelAlbum* shown = ShownAlbum();
  // Read before the switch so codes 10..15 answer for the shown album; with no album the count is
  // 0.
  int32_t selected = shown ? shown->GetSelectCount() : 0;
  switch (code) {
    case 0: return AddFile(value, static_cast<const WCHAR*>(data));
    case 1: return DeleteSelection();
    case 2: return PlaySelection();
    case 3: return ShowProperties();
    case 4: return SelectAll();
    case 5: return Refresh();
    case 6: return Navigate();
    case 7: return HandOver(true);
    case 8: return HandOver(false);
    case 9: return Reveal();
    // Delete, play, print and e-mail need at least one selected item, while properties and reveal
    // need exactly one.
    case 10: case 11: case 13: case 14: return selected >= 1 ? 1 : 0;
    case 12: case 15: return selected == 1 ? 1 : 0;
    case 16: return SwitchAlbum();
    case 17: return ChangeFolder(static_cast<const WCHAR*>(data));
    default: return 0;
  }
}
