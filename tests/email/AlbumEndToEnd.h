#pragma once

// What the e-mail and print end-to-end tests share: the main program
// started with its staged modules, the capture page reached from Home,
// photos taken with the stand-in camera, and album items chosen, every step
// through the X server.

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "EmailTestUser.h"
#include "MyQelApp.h"
#include "XUser.h"
#include "os/ProcessTable.h"
#include "qel/QelAlbum.h"
#include "qel/QelWindow.h"

namespace emailtest {

// The photos in a folder, by name.
inline std::vector<std::filesystem::path> JpegsIn(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> out;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    if (entry.path().extension() == ".jpg") out.push_back(entry.path());
  std::sort(out.begin(), out.end());
  return out;
}

// The live picture as the capture page shows it now, painted here from the
// frame the page holds (the screen may lag behind it), as a digest; 0 while
// there is none. A photo is taken from that same frame.
inline uint64_t LivePicture(CQelWindow* frame) {
  qel::Element* view = frame->Root() ? frame->Root()->FindByName("view_PreviewCamera", true) : nullptr;
  if (!view || !view->EffectivelyVisible()) return 0;
  const SRect32 r = view->Bounds();
  if (r.right <= r.left || r.bottom <= r.top) return 0;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, r.right - r.left, r.bottom - r.top);
  cairo_t* cr = cairo_create(surface);
  cairo_translate(cr, -r.left, -r.top);
  view->PaintOver(cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  const unsigned char* pixels = cairo_image_surface_get_data(surface);
  const size_t bytes = size_t(cairo_image_surface_get_stride(surface)) * size_t(r.bottom - r.top);
  uint64_t digest = 1469598103934665603ull;
  bool painted = false;
  for (size_t i = 0; i < bytes; ++i) {
    painted = painted || pixels[i] != 0;
    digest = (digest ^ pixels[i]) * 1099511628211ull;
  }
  cairo_surface_destroy(surface);
  return painted ? digest | 1 : 0;
}

class AlbumEndToEnd : public ::testing::Test {
 protected:
  void TearDown() override {
    if (started_) theApp.ExitInstance();
  }
  CMyMainFrame* Frame() { return theApp.GetMainFrame(); }
  qel::Album* Album() {
    return dynamic_cast<qel::Album*>(qel::Element::From(Frame()->GetElementByName("albumtable")));
  }
  // The album's chosen items, for a failure's message.
  std::string Chosen() {
    std::string out;
    user_->OnMain([&] {
      for (int32_t i : Album()->SelectedIndexes()) out += (out.empty() ? "" : ", ") + std::to_string(i);
    });
    return "{" + out + "}";
  }
  ::testing::AssertionResult Click(CQelWindow* w, const char* element) { return HandClick(*user_, w, element); }
  // Home's module buttons shown, and the window holding the keyboard.
  void WaitForHome() {
    ASSERT_TRUE(user_->WaitFor([this] {
      qel::Element* b = qel::Element::From(Frame()->GetElementByName("butn_active"));
      return b && b->EffectivelyVisible();
    })) << "Home's module buttons";
    ASSERT_TRUE(user_->Focus(Frame()));
  }
  // From Home to the capture page, with its camera showing a picture.
  void OpenCapture() {
    WaitForHome();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Click(Frame(), "butn_active"));
    ASSERT_TRUE(user_->WaitFor([this] {
      qel::Element* b = qel::Element::From(Frame()->GetElementByName("butn_image"));
      return b && b->EffectivelyVisible() && b->EffectivelyEnabled() && !Frame()->Root()->FindByName("cata_Active", true);
    }, 30)) << "the capture page's photo button";
    ASSERT_TRUE(user_->WaitFor([&] { return (shown_ = LivePicture(Frame())) != 0; })) << "no live picture";
  }
  // `count` photos into `folder`, each of a later camera frame than the one
  // before: clicked within one frame, two photos would hold the same picture.
  // The picture on show once a photo is saved is of its frame or a later
  // one, so a picture unlike it is of a later frame than the photo's.
  void TakePhotos(const std::filesystem::path& folder, size_t count) {
    for (size_t n = JpegsIn(folder).size() + 1, end = n + count; n < end; ++n) {
      ASSERT_TRUE(user_->WaitFor([&] {
        const uint64_t now = LivePicture(Frame());
        return now != 0 && now != shown_;
      })) << "the camera sent no new frame before photo " << n;
      ASSERT_TRUE(Click(Frame(), "butn_image"));
      ASSERT_TRUE(user_->WaitFor([&] { return JpegsIn(folder).size() == n && Album() && Album()->Count() == int32_t(n); }))
          << "photo " << n;
      ASSERT_TRUE(user_->WaitFor([&] { return (shown_ = LivePicture(Frame())) != 0; })) << "no live picture";
    }
  }
  // Chooses the album's first `count` items (the first clicked, the others
  // with Control held); run from a script.
  void SelectFirst(int32_t count) {
    for (int32_t index = 0; index < count; ++index) {
      SCOPED_TRACE("album item " + std::to_string(index) + (index > 0 ? " with Control held" : ""));
      qel::Element* item = nullptr;
      // Its panel is made once the album has laid the new photo out.
      ASSERT_TRUE(user_->WaitFor([&] { return (item = Album()->ItemPanel(index)) != nullptr; }));
      // Control held through the click on the same connection: the X server
      // takes the key before the button. The click waits for the item to
      // stand still on screen (a new photo lays the album out anew).
      const bool control = index > 0;
      if (control) {
        ASSERT_TRUE(user_->Hold("ctrl", true));
      }
      const ::testing::AssertionResult clicked = user_->Click(Frame(), item);
      if (control) {
        ASSERT_TRUE(user_->Hold("ctrl", false));
      }
      ASSERT_TRUE(clicked);
      ASSERT_TRUE(user_->WaitFor([&] { return Album()->SelectedCount() == index + 1; })) << "chosen: " << Chosen();
    }
  }

  std::optional<testenv::XUser> user_;
  plat::FakeProcessTable processes_;
  bool started_ = false;
  uint64_t shown_ = 0;  // the live picture on show when the last photo was saved
};

}  // namespace emailtest
