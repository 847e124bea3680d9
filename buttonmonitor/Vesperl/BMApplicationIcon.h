#pragma once
// The monitor's own icon (the suite's), for its windows and its about
// window: the copy in the monitor's bundle, or the installed theme icon.
#include <gtk/gtk.h>

#include <string>

#include "os/Bundle.h"

inline constexpr char kBMApplicationIconName[] = "dunsellow";

// A new reference, or null when the bundle has no copy.
inline GdkPixbuf* BMApplicationIcon() {
  auto bundle = plat::Bundle::Main();
  if (!bundle) return nullptr;
  const std::string png = bundle->ResourcesPath() + "/dunsellow.png";
  return gdk_pixbuf_new_from_file(png.c_str(), nullptr);
}
