#include "MovieOpener.h"

#include <sys/stat.h>

#include <chrono>
#include <utility>

#include "media/Reading.h"

namespace {

std::atomic<int> g_running{0};

// A file still being written is opened again once it has not changed for
// this long.
constexpr auto kQuiet = std::chrono::seconds(2);
constexpr auto kLook = std::chrono::milliseconds(50);

// Waits until `path` has not changed for kQuiet: false when given up.
bool WaitUntilQuiet(const std::string& path, const std::atomic<bool>& givenUp) {
  struct stat was {};
  ::stat(path.c_str(), &was);
  auto since = std::chrono::steady_clock::now();
  while (!givenUp) {
    std::this_thread::sleep_for(kLook);
    struct stat now {};
    ::stat(path.c_str(), &now);
    if (now.st_size != was.st_size || now.st_mtim.tv_sec != was.st_mtim.tv_sec ||
        now.st_mtim.tv_nsec != was.st_mtim.tv_nsec || now.st_ino != was.st_ino) {
      was = now;
      since = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - since >= kQuiet) {
      return true;
    }
  }
  return false;
}

}  // namespace

CMovieOpener::CMovieOpener(std::unique_ptr<media::Player> player, std::string path, std::function<void()> ended,
                           std::function<void()> waiting)
    : m_pState(std::make_shared<State>()) {
  m_pState->player = std::move(player);
  m_thread = std::thread(
      [state = m_pState, path = std::move(path), ended = std::move(ended), waiting = std::move(waiting)] {
        state->result = state->player->Open(path);
        while (state->result == media::kStillBeingWritten && !state->givenUp) {
          if (waiting) waiting();
          if (!WaitUntilQuiet(path, state->givenUp)) break;
          state->result = state->player->Open(path);
        }
        state->ended = true;
        if (ended) ended();
      });
}

CMovieOpener::~CMovieOpener() {
  GiveUp();
  if (!m_thread.joinable()) return;
  if (m_pState->ended) {
    m_thread.join();
    return;
  }
  // Still inside an open (one that the checker found within its budget
  // may take its time in a single call): not waited for.
  ++g_running;
  std::thread([thread = std::move(m_thread)]() mutable {
    thread.join();
    --g_running;
  }).detach();
}

void CMovieOpener::GiveUp() {
  if (!m_pState->player || m_pState->givenUp.exchange(true)) return;
  m_pState->player->Interrupt();
}

std::unique_ptr<media::Player> CMovieOpener::Take(int* result) {
  if (m_thread.joinable()) m_thread.join();
  if (result) *result = m_pState->result;
  return std::move(m_pState->player);
}

int CMovieOpener::Running() { return g_running; }
