#include "MovieOpener.h"

#include <utility>

CMovieOpener::CMovieOpener(std::unique_ptr<media::Player> player, std::string path, std::function<void()> ended)
    : m_pPlayer(std::move(player)) {
  m_thread = std::thread([this, path = std::move(path), ended = std::move(ended)] {
    m_nResult = m_pPlayer->Open(path);
    m_bEnded = true;
    if (ended) ended();
  });
}

CMovieOpener::~CMovieOpener() {
  GiveUp();
  if (m_thread.joinable()) m_thread.join();
}

void CMovieOpener::GiveUp() {
  if (!m_pPlayer || m_bGivenUp.exchange(true)) return;
  m_pPlayer->Interrupt();
}

std::unique_ptr<media::Player> CMovieOpener::Take(int* result) {
  if (m_thread.joinable()) m_thread.join();
  if (result) *result = m_nResult;
  return std::move(m_pPlayer);
}
