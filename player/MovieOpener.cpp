#include "MovieOpener.h"

#include <utility>

namespace {
std::atomic<int> g_running{0};
}  // namespace

CMovieOpener::CMovieOpener(std::unique_ptr<media::Player> player, std::string path, std::function<void()> ended)
    : m_pState(std::make_shared<State>()) {
  m_pState->player = std::move(player);
  m_thread = std::thread([state = m_pState, path = std::move(path), ended = std::move(ended)] {
    state->result = state->player->Open(path);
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
