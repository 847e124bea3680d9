// A stand-in extras plug-in for tests of the host: its factory makes one
// object of the type it is asked for, and every call it receives is one line
// "Extras: <call> [<arguments>]" in the file DUNSELLOW_TEST_MODULE_LOG names.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void Record(const std::string& line) {
  const char* log = std::getenv("DUNSELLOW_TEST_MODULE_LOG");
  if (!log || !*log) return;
  if (FILE* f = std::fopen(log, "a")) {
    std::fprintf(f, "Extras: %s\n", line.c_str());
    std::fclose(f);
  }
}

struct Object;
void Init(Object*, const char* url, int32_t reserved) {
  Record("init " + std::string(url ? url : "(null)") + " " + std::to_string(reserved));
}
void Entry4(Object*) { Record("entry 4"); }
void Entry5(Object*) { Record("entry 5"); }
void Entry6(Object*) { Record("entry 6"); }
void Entry7(Object*) { Record("entry 7"); }
void Entry8(Object*) { Record("entry 8"); }

// Entry 0 is the table's own; 1 and 2 are never called by the host.
void* const kTable[] = {nullptr,
                        nullptr,
                        nullptr,
                        reinterpret_cast<void*>(&Init),
                        reinterpret_cast<void*>(&Entry4),
                        reinterpret_cast<void*>(&Entry5),
                        reinterpret_cast<void*>(&Entry6),
                        reinterpret_cast<void*>(&Entry7),
                        reinterpret_cast<void*>(&Entry8)};

struct Object {
  void* const* table = kTable;
};
Object g_object;

}  // namespace

extern "C" __attribute__((visibility("default"))) void* StandInExtrasFactory(void*, const char* type) {
  Record("factory " + std::string(type ? type : "(null)"));
  return &g_object;
}
