/*
 * Tests the Windows-style helpers that MacPiece builds over QEL, GLib and cairo. They cover path
 * splitting and joining, UTF-16/UTF-8 conversion, file checks and specs, turning events into
 * messages with a GLib-driven message loop, key state, and window drawing contexts. The path tests
 * make real files in testenv temp folders, because splitting and specs look at the file system and
 * report the canonical folder. W converts a UTF-8 std::string into the u16string the helpers take.
 * The event and key tests use process-wide state: the message queue, the modifiers set through
 * qel::input, and the held keys.
 */
#include "MacPiece.h"

#include <cairo.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "TestEnvironment.h"
#include "qel/QelElement.h"
#include "qel/QelInput.h"
#include "qel/QelLayout.h"
#include "qel/QelMessage.h"
#include "qel/QelWindow.h"
#include "qel/QelWideText.h"

namespace {

std::u16string W(const std::string& utf8) { return QelFromUTF8(utf8); }

TEST(MacPiece, SplitsExistingPathsOnly) {
  auto dir = testenv::MakeTempDir("split");
  testenv::WriteFile(dir / "a.b.xml", "x");
  std::filesystem::create_directory(dir / "x.d");
  // drive starts as "?" so the test can show that it is cleared to empty.
  WCHAR drive[QEL_MAX_PATH] = u"?", folder[QEL_MAX_PATH], name[QEL_MAX_PATH], ext[QEL_MAX_PATH];
  // The helper reports the resolved folder without a trailing slash, so the expected folder is the
  // canonical path.
  std::string real = std::filesystem::canonical(dir).string();

  // Only the last dot starts the extension, so "a.b.xml" splits into "a.b" and ".xml".
  _splitpath(W((dir / "a.b.xml").string()).c_str(), drive, folder, name, ext);
  EXPECT_EQ(std::u16string(drive), u"");
  EXPECT_EQ(std::u16string(folder), W(real));
  EXPECT_EQ(std::u16string(name), u"a.b");
  EXPECT_EQ(std::u16string(ext), u".xml");

  // Null part buffers are skipped.
  _splitpath(W((dir / "x.d").string()).c_str(), nullptr, nullptr, name, ext);
  EXPECT_EQ(std::u16string(name), u"x.d");  // folders have no extension
  EXPECT_EQ(std::u16string(ext), u"");

  // For a path that does not exist, folder and name come back empty.
  _splitpath(W((dir / "missing.jpg").string()).c_str(), nullptr, folder, name, ext);
  EXPECT_EQ(std::u16string(folder), u"");
  EXPECT_EQ(std::u16string(name), u"");
}

TEST(MacPiece, MakesPathsFromParts) {
  WCHAR out[QEL_MAX_PATH];
  // A relative folder gains a leading slash, and an empty name with an empty extension gives the
  // folder alone.
  struct Case { const char16_t *folder, *name, *ext, *want; } cases[] = {
      {u"/tmp", u"a", u"jpg", u"/tmp/a.jpg"},
      {u"/tmp", u"a", u"", u"/tmp/a."},   // a given empty extension keeps its dot
      {u"tmp", u"a", u"png", u"/tmp/a.png"},
      {u"/tmp", u"", u"", u"/tmp"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(std::u16string(_tmakepath(out, u"", c.folder, c.name, c.ext)), c.want);
  }
  char small[8];
  // "/folder/name.jpg" needs 17 bytes with its terminator, but the buffer holds 8.
  makepath(small, "", "/folder", "name", "jpg", sizeof small);
  EXPECT_STREQ(small, "");  // too long: empty, never cut
  // The doubled slash at the join collapses to one; an empty folder leaves the name as it is.
  EXPECT_EQ(std::u16string(MakeFullPath(u"/a/", u"/b").c_str()), u"/a/b");
  EXPECT_EQ(std::u16string(MakeFullPath(u"", u"b").c_str()), u"b");
  CQelStringW p(u"/x");
  // Appends '/', and RemoveBacksplash takes it off again; on an empty string nothing is appended.
  PathAddBackslash(p);
  EXPECT_EQ(std::u16string(p.c_str()), u"/x/");
  RemoveBacksplash(p);
  EXPECT_EQ(std::u16string(p.c_str()), u"/x");
  CQelStringW empty;
  PathAddBackslash(empty);
  EXPECT_TRUE(empty.IsEmpty());
}

TEST(MacPiece, TextConversionsNeverOverflowOrHalfConvert) {
  // Three bytes of UTF-8 a unit: longer than twice the units.
  std::u16string cjk(1500, u'\u65e5');
  // 1500 units at three bytes each give 4500 bytes. Both copies are allocated by the helpers and
  // freed here with std::free.
  char* utf8 = W2ACopy(cjk.c_str());
  ASSERT_NE(utf8, nullptr);
  EXPECT_EQ(std::string(utf8).size(), 4500u);
  WCHAR* back = A2WCopy(utf8);
  EXPECT_EQ(std::u16string(back), cjk);
  std::free(utf8);
  std::free(back);
  EXPECT_EQ(W2ACopy(nullptr), nullptr);

  char buf[4];
  EXPECT_EQ(unichar_to_utf8(u"\u00e9\u00e9", buf, sizeof buf), nullptr);  // 5 bytes do not fit in 4
  // One é is 2 bytes plus the terminator, so 3 bytes fit in 4.
  EXPECT_NE(unichar_to_utf8(u"\u00e9", buf, sizeof buf), nullptr);
  WCHAR wide[8];
  EXPECT_EQ(utf8_to_unichar("\xff\xfe", wide, 8), nullptr);  // not UTF-8
  EXPECT_NE(utf8_to_unichar("ok", wide, 8), nullptr);
  EXPECT_EQ(IsBadReadPtr(nullptr, 4), 0);
  EXPECT_EQ(IsBadReadPtr(buf, 4), 1);
  EXPECT_EQ(IsBadWritePtr(buf, 4), 1);
}

TEST(MacPiece, FileTestsDeleteAndSpecs) {
  auto dir = testenv::MakeTempDir("files");
  auto file = dir / "pic.jpg";
  testenv::WriteFile(file, "x");
  std::u16string wfile = W(file.string());
  EXPECT_EQ(PathFileExists(wfile.c_str()), 1);
  FSSpec spec;
  // For an existing file the spec holds the leaf name and the call returns 1.
  EXPECT_EQ(PathToSpec(wfile.c_str(), &spec), 1);
  EXPECT_EQ(spec.name, "pic.jpg");
  EXPECT_EQ(DeleteFile(wfile.c_str()), 1);
  EXPECT_EQ(PathFileExists(wfile.c_str()), 0);
  // Deleting a file that is already gone returns 0.
  EXPECT_EQ(DeleteFile(wfile.c_str()), 0);
  // A missing file in an existing folder: the folder and the leaf, but 0.
  FSSpec missing;
  // The doubled slash collapses, so the parent equals the canonical folder.
  EXPECT_EQ(PathToSpec(W((dir.string() + "//new.jpg")).c_str(), &missing), 0);
  EXPECT_EQ(missing.name, "new.jpg");
  EXPECT_EQ(missing.parent, std::filesystem::canonical(dir).string());
  EXPECT_EQ(PathToSpec(u"/no/such/folder/x.jpg", &missing), 0);
}

TEST(MacPiece, EventsBecomeMessages) {
  tagMSG msg;
  MacEvent enter;
  enter.eventClass = kMacEventClassKeyboard;
  enter.kind = 1;
  enter.character = 3;
  enter.time = 2.0;
  // A third argument of 1 keeps the event pointer in msg.event, and 0 leaves it null. The event
  // time 2.0 becomes 120, 60 per unit.
  ASSERT_EQ(EventToMSG(std::make_shared<const MacEvent>(enter), &msg, 1, nullptr), 1);
  EXPECT_EQ(msg.message, 256u);
  EXPECT_EQ(msg.wParam, 13);
  EXPECT_EQ(msg.time, 120u);
  EXPECT_NE(msg.event, nullptr);

  MacEvent wheel;
  wheel.eventClass = kMacEventClassMouse;
  wheel.kind = 10;
  // The wheel delta sits in the high 16 bits: -1 becomes 0xFFFF over a low word of 0.
  wheel.wheelDelta = -1;
  EventToMSG(std::make_shared<const MacEvent>(wheel), &msg, 0, nullptr);
  EXPECT_EQ(msg.message, 522u);
  EXPECT_EQ(uint32_t(msg.wParam), 0xFFFF0000u);
  EXPECT_EQ(msg.event, nullptr);

  MacEvent posted;
  posted.eventClass = kMacEventClassMessage;
  // For a message-class event, its kind becomes the message and its two parameters pass through
  // GetMessage unchanged.
  posted.kind = 2024;
  posted.wParam = 7;
  posted.lParam = 9;
  MacQueueEvent(posted);
  ASSERT_EQ(GetMessage(&msg, nullptr, 0, 0), 1);
  EXPECT_EQ(msg.message, 2024u);
  EXPECT_EQ(msg.wParam, 7);
  EXPECT_EQ(msg.lParam, 9);
  EXPECT_EQ(TranslateMessage(&msg), 1);
  // With no window to deliver to, DispatchMessage gives -1.
  EXPECT_EQ(DispatchMessage(&msg), -1);
  MacEndMessageWait();  // nobody waits: nothing to end
  MacQueueEvent(posted);
  // The idle callback runs inside GetMessage's wait at depth 1 and ends that wait. Without it, the
  // second GetMessage would block instead of returning 0.
  g_idle_add(
      [](gpointer) -> gboolean {
        EXPECT_EQ(MacMessageLoopDepth(), 1);
        MacEndMessageWait();
        return G_SOURCE_REMOVE;
      },
      nullptr);
  EXPECT_EQ(GetMessage(&msg, nullptr, 0, 0), 1);  // the queued one first
  EXPECT_EQ(GetMessage(&msg, nullptr, 0, 0), 0);  // then the wait is ended
  EXPECT_EQ(MacMessageLoopDepth(), 0);
  EXPECT_EQ(EventToMSG(nullptr, &msg, 1, nullptr), 0);
}

// 256 and 512 are the modifiers (the command key is Control here); other
// numbers are key codes, held from the key's press to its release.
TEST(MacPiece, KeyStateOfModifiersAndKeys) {
  // GetKeyState gives -1 while a key or modifier is held and 0 otherwise.
  qel::input::SetModifiers(qel::PointerInput::kControl);
  EXPECT_EQ(GetKeyState(256), -1);
  EXPECT_EQ(GetKeyState(512), 0);
  qel::input::SetModifiers(qel::PointerInput::kShift);
  EXPECT_EQ(GetKeyState(256), 0);
  EXPECT_EQ(GetKeyState(512), -1);
  qel::input::SetModifiers(0);

  // Keys are delivered to a window, so a created one is needed; the layout root can be released
  // once CreateFromPanel has taken it.
  CQelWindow w;
  qel::Element* root = qel::LoadLayoutString("<layout w='120' h='80'/>", "");
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(w.CreateFromPanel(root->Handle(), nullptr, nullptr), 1);
  root->Release();
  // Nothing is held before the presses, and 28 is never pressed.
  for (int32_t key : {27, int32_t('a'), 28}) EXPECT_EQ(GetKeyState(key), 0) << key;
  qel::input::Key(&w, 27, true);
  qel::input::Key(&w, 'a', true);
  EXPECT_EQ(GetKeyState(27), -1);
  EXPECT_EQ(GetKeyState('a'), -1);
  EXPECT_EQ(GetKeyState('b'), 0);
  // Releasing one key leaves the others held.
  qel::input::Key(&w, 27, false);
  EXPECT_EQ(GetKeyState(27), 0);
  EXPECT_EQ(GetKeyState('a'), -1);
  // The window losing the keyboard forgets what was held in it.
  w.SendMessage(QEL_WM_ACTIVATE, 0, 0);
  EXPECT_EQ(GetKeyState('a'), 0);
  // Zero and negative codes always read as not held.
  EXPECT_EQ(GetKeyState(0), 0);
  EXPECT_EQ(GetKeyState(-5), 0);
  EXPECT_EQ(IsWindowEnabled(nullptr), 0);
}

// The context draws on the window's own surface: it covers the window and
// holds what the window shows; it ends once.
TEST(MacPiece, WindowContextIsTheWindowsSurface) {
  // A null window gives no context, and releasing one fails.
  EXPECT_EQ(GetDC(nullptr), nullptr);
  EXPECT_EQ(ReleaseDC(nullptr, nullptr), 0);
  CQelWindow w;
  qel::Element* root = qel::LoadLayoutString("<layout w='160' h='90' bg='#204080'/>", "");
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(w.CreateFromPanel(root->Handle(), nullptr, nullptr), 1);
  root->Release();
  w.ShowWindow(5);
  WindowRef ref = w.GetWindowRef();
  auto* cr = static_cast<cairo_t*>(GetDC(ref));
  ASSERT_NE(cr, nullptr);
  cairo_surface_t* s = cairo_get_target(cr);
  ASSERT_EQ(cairo_surface_get_type(s), CAIRO_SURFACE_TYPE_IMAGE);
  EXPECT_EQ(cairo_image_surface_get_width(s), 160);
  EXPECT_EQ(cairo_image_surface_get_height(s), 90);
  cairo_surface_flush(s);
  // The stride is in bytes at four bytes a pixel, so row 45 times stride/4 plus column 80 picks
  // the centre pixel.
  const uint32_t px = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s))[90 / 2 * cairo_image_surface_get_stride(s) / 4 + 80];
  // Only the low 24 bits, the colour, are compared.
  EXPECT_EQ(px & 0xffffff, 0x204080u);  // the window's background
  EXPECT_EQ(ReleaseDC(ref, cr), 1);
  EXPECT_EQ(ReleaseDC(ref, cr), 0);  // ended already
  w.Close();
  // After Close, the old window ref gives no context.
  EXPECT_EQ(GetDC(ref), nullptr);  // the window is gone
}

}  // namespace
