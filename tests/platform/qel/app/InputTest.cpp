#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestEnvironment.h"
#include "qel/QelInput.h"
#include "qel/QelLayout.h"
#include "qel/QelMessage.h"
#include "qel/QelWindow.h"

namespace {

// Records the key and wheel messages the window receives.
class RecordingWindow : public CQelWindow {
 public:
  struct Message {
    uint32_t msg;
    QELWPARAM wp;
    QELLPARAM lp;
  };
  std::vector<Message> seen;
  intptr_t ProcessMessage(uint32_t msg, QELWPARAM wp, QELLPARAM lp, bool& handled) override {
    if (msg == 256 || msg == 257 || msg == 522) seen.push_back({msg, wp, lp});
    return CQelWindow::ProcessMessage(msg, wp, lp, handled);
  }
};

}  // namespace

TEST(InputTest, KeysCarryTheRepeatMarkAndWheelStepsNoElementTakesReachTheWindow) {
  auto dir = testenv::MakeTempDir("input");
  qel::Element* root = qel::LoadLayoutString(
      "<layout w=\"200\" h=\"100\"><element type=\"cata\" name=\"cata_area\" x=\"0\" y=\"0\" w=\"200\" h=\"100\"/></layout>",
      dir.string());
  ASSERT_NE(root, nullptr);
  RecordingWindow w;
  ASSERT_EQ(w.CreateFromPanel(root->Handle(), nullptr, nullptr), 1);
  root->Release();

  qel::input::Key(&w, 29, true);
  qel::input::Key(&w, 29, true, qel::input::kKeyRepeat);
  qel::input::Key(&w, 29, false);
  ASSERT_EQ(w.seen.size(), 3u);
  EXPECT_EQ(w.seen[0].lp, 0);
  EXPECT_EQ(w.seen[1].lp, qel::input::kKeyRepeat);
  EXPECT_EQ(w.seen[2].msg, 257u);

  w.seen.clear();
  qel::PointerInput wheel;
  wheel.kind = qel::PointerInput::kWheel;
  wheel.at = POINT{50, 50};
  for (double step : {1.0, -1.0}) {
    wheel.wheel = step;
    qel::input::Pointer(&w, wheel);
  }
  ASSERT_EQ(w.seen.size(), 2u);
  // A step towards the user (down) is negative, as on the original system.
  EXPECT_EQ(static_cast<int16_t>(uint32_t(w.seen[0].wp) >> 16), -120);
  EXPECT_EQ(static_cast<int16_t>(uint32_t(w.seen[1].wp) >> 16), 120);

  qel::input::SetModifiers(qel::PointerInput::kControl);
  EXPECT_EQ(qel::input::Modifiers(), qel::PointerInput::kControl);
  qel::input::SetModifiers(0);
  EXPECT_EQ(qel::input::Modifiers(), 0u);
}

namespace {

struct PointerLog {
  std::vector<std::pair<int32_t, QELLPARAM>> events;
};

int32_t LogPointer(QelObject, int32_t event, QELLPARAM param, void* data) {
  if (event == QEL_EV_LAYOUT_CHANGED) return 0;  // the frame hears where it was laid out too
  static_cast<PointerLog*>(data)->events.push_back({event, param});
  return 0;
}

}  // namespace

TEST(InputTest, AnElementThatAsksForThePointerGetsThePressTheDragAndTheRelease) {
  auto dir = testenv::MakeTempDir("input");
  qel::Element* root = qel::LoadLayoutString(
      "<layout w=\"200\" h=\"100\"><element type=\"cata\" name=\"cata_frame\" x=\"20\" y=\"10\" w=\"100\" h=\"60\">"
      "<element type=\"cata\" name=\"cata_mask\" x=\"0\" y=\"0\" w=\"100\" h=\"10\"/></element></layout>",
      dir.string());
  ASSERT_NE(root, nullptr);
  CQelWindow w;
  ASSERT_EQ(w.CreateFromPanel(root->Handle(), nullptr, nullptr), 1);
  qel::Element* frame = root->FindByName("cata_frame", true);
  root->Release();
  PointerLog log;
  frame->SetCallback(LogPointer, &log);
  auto send = [&](qel::PointerInput::Kind kind, POINT at) {
    qel::PointerInput in;
    in.kind = kind;
    in.at = at;
    return qel::input::Pointer(&w, in);
  };
  // Without asking, a plain panel takes nothing.
  EXPECT_FALSE(send(qel::PointerInput::kDown, POINT{30, 15}));
  EXPECT_TRUE(log.events.empty());
  send(qel::PointerInput::kUp, POINT{30, 15});

  // Asked for: a press on a child of it reaches it, and the drag follows
  // it outside its bounds until the release.
  Qel0Inter(frame->Handle(), QEL_IF_ELEMENT, 91, 1, 0);
  EXPECT_TRUE(send(qel::PointerInput::kDown, POINT{30, 15}));
  EXPECT_TRUE(send(qel::PointerInput::kMove, POINT{150, 90}));
  EXPECT_TRUE(send(qel::PointerInput::kUp, POINT{160, 95}));
  ASSERT_EQ(log.events.size(), 3u);
  EXPECT_EQ(log.events[0].first, 0x40000002);
  EXPECT_EQ(log.events[0].second, QELLPARAM(30 | (15 << 16)));
  EXPECT_EQ(log.events[1].first, 0x40000001);
  EXPECT_EQ(log.events[2].first, 0x40000003);
  EXPECT_EQ(log.events[2].second, QELLPARAM(160 | (95 << 16)));
  // A press outside it goes elsewhere.
  EXPECT_FALSE(send(qel::PointerInput::kDown, POINT{190, 95}));
  EXPECT_EQ(log.events.size(), 3u);
}

namespace {

// A panel that takes moves over it with no button held.
class HoverPanel : public qel::Element {
 public:
  HoverPanel() : qel::Element(QelFourCC("cata"), "cata_hover") {}
  bool TakeHover(const qel::PointerInput& in) override {
    seen.push_back(in.at);
    return take;
  }
  bool take = true;
  std::vector<POINT> seen;

 private:
  ~HoverPanel() override = default;
};

}  // namespace

// Moves with no press reach the element under the pointer that takes them
// (the deepest first, then its parents); a move during a press goes to the
// element holding the press instead.
TEST(InputTest, MovesWithNoPressAreOfferedAsHover) {
  qel::Element* root = qel::LoadLayoutString("<layout w='200' h='100'/>", "");
  ASSERT_NE(root, nullptr);
  CQelWindow w;
  ASSERT_EQ(w.CreateFromPanel(root->Handle(), nullptr, nullptr), 1);
  auto* outer = new HoverPanel;
  outer->SetMargin(SRect32{10, 10, 0, 0});
  outer->SetFrameSize(SIZE{120, 60});
  outer->PutInside(root, nullptr);
  auto* inner = new HoverPanel;
  inner->SetMargin(SRect32{10, 10, 0, 0});
  inner->SetFrameSize(SIZE{40, 20});
  inner->PutInside(outer, nullptr);
  root->Release();
  auto move = [&](POINT at) {
    qel::PointerInput in;
    in.kind = qel::PointerInput::kMove;
    in.at = at;
    return qel::input::Pointer(&w, in);
  };
  EXPECT_TRUE(move(POINT{25, 25}));  // over the inner panel
  EXPECT_EQ(inner->seen.size(), 1u);
  EXPECT_TRUE(outer->seen.empty());
  inner->take = false;  // passes it on to its parent
  EXPECT_TRUE(move(POINT{26, 25}));
  EXPECT_EQ(outer->seen.size(), 1u);
  EXPECT_FALSE(move(POINT{190, 90}));  // over the bare window
  EXPECT_EQ(outer->seen.size(), 1u);
  // A press somewhere nobody takes it, then a move: still hover.
  qel::PointerInput down;
  down.at = POINT{100, 50};
  qel::input::Pointer(&w, down);
  EXPECT_TRUE(move(POINT{100, 50}));
  EXPECT_EQ(outer->seen.size(), 2u);
  outer->Release();
  inner->Release();
}

// A dropped URI list: local files only, decoded, and within its bounds.
TEST(InputTest, ADroppedUriListGivesLocalFilesOrNothing) {
  struct Case {
    std::string list;
    bool taken;
    std::vector<std::u16string> paths;
  } cases[] = {
      {"file:///tmp/a.jpg\r\nfile:///tmp/b%20c.png\r\n", true, {u"/tmp/a.jpg", u"/tmp/b c.png"}},
      {"# from a file manager\nfile://localhost/tmp/%C3%A9t%C3%A9.jpg", true, {u"/tmp/\u00e9t\u00e9.jpg"}},
      {"file:///tmp/folder/\r\n\r\n", true, {u"/tmp/folder/"}},
      {"https://example.com/a.jpg\r\n", false, {}},
      {"file:///tmp/a.jpg\r\nhttps://example.com/b.jpg\r\n", false, {}},  // any non-file refuses the drop
      {"file://elsewhere.example/tmp/a.jpg\r\n", false, {}},              // another machine's file
      {"file:tmp/a.jpg\r\n", false, {}},
      {"file:///tmp/a%00.jpg\r\n", false, {}},
      {std::string("file:///tmp/a.jpg\0\r\n", 20), false, {}},
      // Names that are not UTF-8, or hold a control character, are names all the same.
      {"file:///tmp/caf%E9.jpg\r\nfile:///tmp/ctl%01.jpg\r\n", true, {u"/tmp/caf\xDCE9.jpg", u"/tmp/ctl\x01.jpg"}},
      {"# nothing but a comment\r\n", false, {}},
      {"", false, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::u16string> paths{u"untouched"};
    EXPECT_EQ(qel::input::FilesFromUriList(c.list.data(), c.list.size(), &paths), c.taken) << c.list;
    EXPECT_EQ(paths, c.taken ? c.paths : std::vector<std::u16string>{u"untouched"}) << c.list;
  }
  // Bounded: one name past the count, or one byte past the size, refuses it all.
  std::string many;
  for (size_t i = 0; i <= qel::input::kMaxDropFiles; ++i) many += "file:///p/" + std::to_string(i) + ".jpg\n";
  std::vector<std::u16string> paths;
  EXPECT_FALSE(qel::input::FilesFromUriList(many.data(), many.size(), &paths));
  const std::string line = "file:///p/" + std::string(200, 'x') + ".jpg\n";
  std::string big;
  while (big.size() <= qel::input::kMaxDropBytes) big += line;
  EXPECT_FALSE(qel::input::FilesFromUriList(big.data(), big.size(), &paths));
  EXPECT_TRUE(paths.empty());
}

// Files dropped reach a window that takes them as its drop message.
TEST(InputTest, DroppedFilesReachOnlyAWindowThatTakesThem) {
  class DropWindow : public CQelWindow {
   public:
    bool accepts = false;
    std::vector<std::u16string> dropped;
    POINT at{};
    int32_t PreCreateWind(QelCreateStruct* cs) override {
      if (accepts) cs->attributes |= QEL_WINDOW_ACCEPTS_FILES;
      return CQelWindow::PreCreateWind(cs);
    }
    intptr_t ProcessMessage(uint32_t msg, QELWPARAM wp, QELLPARAM lp, bool& handled) override {
      if (msg == QEL_WM_DROPFILES) {
        const auto* drop = reinterpret_cast<const QelDropFiles*>(wp);
        dropped = drop->paths;
        at = drop->at;
      }
      return CQelWindow::ProcessMessage(msg, wp, lp, handled);
    }
  };
  auto dir = testenv::MakeTempDir("drop");
  for (bool accepts : {true, false}) {
    qel::Element* root = qel::LoadLayoutString("<layout w=\"200\" h=\"100\"/>", dir.string());
    ASSERT_NE(root, nullptr);
    DropWindow w;
    w.accepts = accepts;
    ASSERT_EQ(w.CreateFromPanel(root->Handle(), nullptr, nullptr), 1);
    root->Release();
    EXPECT_EQ(qel::input::DropFiles(&w, POINT{12, 34}, {u"/tmp/a.jpg", u"/tmp/b.jpg"}), accepts);
    const std::vector<std::u16string> both{u"/tmp/a.jpg", u"/tmp/b.jpg"};
    EXPECT_EQ(w.dropped, accepts ? both : std::vector<std::u16string>());
    EXPECT_EQ(w.at.x, accepts ? 12 : 0);
    EXPECT_FALSE(qel::input::DropFiles(&w, POINT{0, 0}, {}));
  }
}
