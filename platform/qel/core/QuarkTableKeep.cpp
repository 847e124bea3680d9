// GLib never frees its first table of quarks: the 2049th quark copies it
// into a larger one and the first is dropped on purpose, since quarks are
// looked up without a lock. Under the address sanitizer that drop is then
// reported as a 16 KiB leak of g_malloc, with no frame of its own to name,
// by every process whose toolkit makes that many quarks (GTK's print
// dialogs come within a few of it). The table is found as the process
// starts, while it is still GLib's current one, and marked as kept.
// GCC names the address sanitizer with a macro, clang (the fuzz build) only
// through __has_feature.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QEL_KEEP_QUARK_TABLE 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(QEL_KEEP_QUARK_TABLE)
#include <glib.h>
#include <link.h>
#include <sanitizer/lsan_interface.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

// The sanitizer's allocator interface (GCC installs no header for it).
extern "C" int __sanitizer_get_ownership(const volatile void* p);
extern "C" size_t __sanitizer_get_allocated_size(const volatile void* p);

namespace qel {
namespace {

// GLib's first block of quarks (QUARK_BLOCK_SIZE in gquark.c).
constexpr GQuark kFirstBlock = 2048;
constexpr size_t kFirstTableBytes = kFirstBlock * sizeof(char*);
// Made a quark as the table is looked for: the table names it by this very
// pointer (a static string is kept as it is given).
const char kMarker[] = "qel-first-quark-table";

struct Search {
  GQuark quark;
  void* table;
};

// Looks through GLib's own variables for the pointer to a heap block of the
// first table's size whose entry for the marker's quark is the marker.
int Visit(dl_phdr_info* info, size_t, void* data) {
  auto* search = static_cast<Search*>(data);
  if (!info->dlpi_name || !std::strstr(info->dlpi_name, "/libglib-2.0.so")) return 0;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD || !(segment.p_flags & PF_W)) continue;
    uintptr_t at = info->dlpi_addr + segment.p_vaddr;
    const uintptr_t end = at + segment.p_memsz;
    at = (at + sizeof(void*) - 1) & ~uintptr_t(sizeof(void*) - 1);
    for (; at + sizeof(void*) <= end; at += sizeof(void*)) {
      void* block = *reinterpret_cast<void* const*>(at);
      if (!__sanitizer_get_ownership(block) || __sanitizer_get_allocated_size(block) != kFirstTableBytes) continue;
      if (static_cast<const char* const*>(block)[search->quark] != kMarker) continue;
      search->table = block;
      return 1;
    }
  }
  return 0;
}

struct QuarkTableKeep {
  QuarkTableKeep() {
    Search search{g_quark_from_static_string(kMarker), nullptr};
    if (search.quark >= kFirstBlock) return;  // the first table is gone already
    dl_iterate_phdr(Visit, &search);
    if (search.table) __lsan_ignore_object(search.table);
  }
};

QuarkTableKeep g_keep;

}  // namespace
}  // namespace qel
#endif
