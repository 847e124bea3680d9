// Races and leaks of our own code around the libraries the sanitizers'
// suppression files name. Each case is a small fault of the kind those
// files once hid: our code writing a buffer that a library copies on
// another thread, reading a block that another thread's last unref frees,
// racing on a block a library allocated for us, or never freeing what a
// library made for us. Run with the suppression files, every case must
// still be reported.
//   racing_probe <case>    (the cases: racing_probe --list)
#include <cairo.h>
#include <glib.h>
#include <libxml/parser.h>
#include <pango/pangocairo.h>
#include <pulse/thread-mainloop.h>
#include <pulse/xmalloc.h>

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/mem.h>
}

#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <thread>

#ifdef PROBE_XEXT
#include <X11/Xlibint.h>
extern "C" {
#include <X11/extensions/extutil.h>
}
#endif

namespace {

// Two threads, ordered by a relaxed flag only: the sanitizer sees no order
// between what `first` did before setting it and what `second` does after.
void Unordered(const std::function<void()>& first, const std::function<void()>& second) {
  std::atomic<int> flag{0};
  std::thread a([&] {
    first();
    flag.store(1, std::memory_order_relaxed);
  });
  std::thread b([&] {
    while (flag.load(std::memory_order_relaxed) == 0) std::this_thread::yield();
    second();
  });
  a.join();
  b.join();
}

char g_text[64] = "a/b/some text of ours";

// Our write to our own buffer, then a library call reading it on another thread.
void WriteThen(const std::function<void()>& libraryRead) {
  Unordered([] { g_text[0] = 'c'; }, libraryRead);
}

// Our read of a block, then a library's last unref freeing it on another thread.
void ReadThen(volatile const char* block, const std::function<void()>& libraryFree) {
  Unordered([block] { (void)block[0]; }, libraryFree);
}

volatile char g_sink;

// Our buffer written on this thread and read by a callback on libpulse's
// loop thread, which runs it with the loop's lock held; the write comes
// after this thread let go of that lock.
void ReadOnPulseLoop() {
  pa_threaded_mainloop* loop = pa_threaded_mainloop_new();
  static std::atomic<int> written{0}, read{0};
  written = 0, read = 0;
  pa_threaded_mainloop_start(loop);
  pa_threaded_mainloop_lock(loop);
  pa_mainloop_api_once(
      pa_threaded_mainloop_get_api(loop),
      [](pa_mainloop_api*, void*) {
        while (written.load(std::memory_order_relaxed) == 0) std::this_thread::yield();
        g_sink = g_text[0];
        read.store(1, std::memory_order_relaxed);
      },
      nullptr);
  pa_threaded_mainloop_unlock(loop);
  g_text[0] = 'd';
  written.store(1, std::memory_order_relaxed);
  while (read.load(std::memory_order_relaxed) == 0) std::this_thread::yield();
  pa_threaded_mainloop_stop(loop);
  pa_threaded_mainloop_free(loop);
}

// The loop's lock taken and let go on one thread while another tears the
// loop down with nothing between them: a sound device closed on one thread
// while another still writes to it. (The loop never ran, so its tear-down
// does not lock first.)
void TearDownPulseLoopAgainstALock() {
  pa_threaded_mainloop* loop = pa_threaded_mainloop_new();
  Unordered(
      [loop] {
        pa_threaded_mainloop_lock(loop);
        pa_threaded_mainloop_unlock(loop);
      },
      [loop] { pa_threaded_mainloop_free(loop); });
}

const std::map<std::string, std::function<void()>>& Cases() {
  static const std::map<std::string, std::function<void()>> cases = {
      // Thread sanitizer: a library copying or comparing our buffer.
      {"g_strdup", [] { WriteThen([] { g_free(g_strdup(g_text)); }); }},
      {"g_memdup2", [] { WriteThen([] { g_free(g_memdup2(g_text, sizeof g_text)); }); }},
      {"g_strconcat", [] { WriteThen([] { g_free(g_strconcat(g_text, "!", nullptr)); }); }},
      {"g_strsplit", [] { WriteThen([] { g_strfreev(g_strsplit(g_text, "/", -1)); }); }},
      // The function itself, as a hash table calls it (the header's macro
      // would compare in our code).
      {"g_str_equal", [] { WriteThen([] { g_sink = char((g_str_equal)(g_text, g_text + 1)); }); }},
      {"g_string_insert_len", [] {
         WriteThen([] { g_string_free(g_string_insert_len(g_string_new("x"), 0, g_text, 8), TRUE); });
       }},
      {"g_path_get_basename", [] { WriteThen([] { g_free(g_path_get_basename(g_text)); }); }},
      // A read of ours racing the last unref (a use after free once it runs first).
      {"g_bytes_unref", [] {
         GBytes* bytes = g_bytes_new("shared", 7);
         ReadThen(static_cast<const char*>(g_bytes_get_data(bytes, nullptr)), [bytes] { g_bytes_unref(bytes); });
       }},
      {"g_hash_table_unref", [] {
         GHashTable* table = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, nullptr);
         char* key = g_strdup("key");
         g_hash_table_insert(table, key, nullptr);
         ReadThen(key, [table] { g_hash_table_unref(table); });
       }},
      {"g_error_free", [] {
         GError* error = g_error_new_literal(G_FILE_ERROR, G_FILE_ERROR_NOENT, "gone");
         ReadThen(error->message, [error] { g_error_free(error); });
       }},
      {"av_buffer_unref", [] {
         AVBufferRef* buffer = av_buffer_alloc(64);
         ReadThen(reinterpret_cast<const char*>(buffer->data), [buffer]() mutable { av_buffer_unref(&buffer); });
       }},
      {"av_buffer_make_writable", [] {
         AVBufferRef* buffer = av_buffer_allocz(64);
         AVBufferRef* second = av_buffer_ref(buffer);
         Unordered([buffer] { buffer->data[0] = 1; },
                   [second]() mutable {
                     av_buffer_make_writable(&second);  // copies what we write
                     av_buffer_unref(&second);
                   });
         av_buffer_unref(&buffer);
       }},
      // Two of our threads on a block a library allocated for us.
      {"g_malloc", [] {
         char* block = static_cast<char*>(g_malloc(16));
         Unordered([block] { block[0] = 1; }, [block] { block[0] = 2; });
         g_free(block);
       }},
      {"g_malloc0", [] {
         char* block = static_cast<char*>(g_malloc0(16));
         Unordered([block] { block[0] = 1; }, [block] { block[0] = 2; });
         g_free(block);
       }},
      {"av_malloc", [] {
         char* block = static_cast<char*>(av_malloc(16));
         Unordered([block] { block[0] = 1; }, [block] { block[0] = 2; });
         av_free(block);
       }},
      {"pa_xmalloc", [] {
         char* block = static_cast<char*>(pa_xmalloc(16));
         Unordered([block] { block[0] = 1; }, [block] { block[0] = 2; });
         pa_xfree(block);
       }},
      // Our buffer read on libpulse's loop thread.
      {"pa_threaded_mainloop", ReadOnPulseLoop},
      // The sound loop torn down against a lock of it.
      {"pa_threaded_mainloop_free", TearDownPulseLoopAgainstALock},
      // Leak sanitizer: what our code made with a library and never freed.
      {"leak-xml", [] {
         static const char kXml[] = "<a><b/></a>";
         g_sink = xmlReadMemory(kXml, int(sizeof kXml - 1), "probe.xml", nullptr, XML_PARSE_NONET) ? 1 : 0;
       }},
      {"leak-cairo", [] { g_sink = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 64, 64) ? 1 : 0; }},
      {"leak-pango", [] {
         cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 64, 64);
         cairo_t* cr = cairo_create(surface);
         PangoLayout* layout = pango_cairo_create_layout(cr);
         pango_layout_set_text(layout, "text", -1);
         int width = 0;
         pango_layout_get_pixel_size(layout, &width, nullptr);
         g_sink = char(width);
         cairo_destroy(cr);
         cairo_surface_destroy(surface);
       }},
      {"leak-glib", [] { g_sink = g_strdup_printf("%s", "kept")[0]; }},
#ifdef PROBE_XEXT
      // A record libXext made for us, as the rectangles of a window's shape
      // are, never given back.
      {"leak-xext", [] { g_sink = XextCreateExtension() ? 1 : 0; }},
#endif
      {"leak-gobject", [] { g_sink = g_object_new(G_TYPE_OBJECT, nullptr) ? 1 : 0; }},
  };
  return cases;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--list") {
    for (const auto& [name, run] : Cases()) std::printf("%s\n", name.c_str());
    return 0;
  }
  const auto at = argc == 2 ? Cases().find(argv[1]) : Cases().end();
  if (at == Cases().end()) {
    std::fprintf(stderr, "racing_probe: no such case\n");
    return 2;
  }
  // On a thread of its own, so that no pointer to a leaked block stays in
  // a stack the leak checker scans at exit.
  std::thread(at->second).join();
  return 0;
}
