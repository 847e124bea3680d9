#include "PreviewOpener.h"

#include <utility>

#include "MovieSource.h"
#include "media/Player.h"

CPreviewOpener::CPreviewOpener(const std::u16string& path, std::function<void()> ended)
    : m_path(path), m_pSource(new CSource()), m_pPlayer(std::make_unique<media::Player>()) {
  m_pSource->AddRef();
  m_pSource->SetFilePath(m_path.c_str());
  m_thread = std::thread([this, ended = std::move(ended)] {
    // The player that plays it opens the movie, and the picture is shown
    // through its open: not opened again on the window's thread when Play
    // is first clicked.
    m_nOpened = m_pSource->OpenForPreview(m_bStop, *m_pPlayer);
    m_bEnded = true;
    if (ended) ended();
  });
}

CPreviewOpener::~CPreviewOpener() {
  // A source taken, with its player, is left alone.
  if (m_pSource) GiveUp();
  if (m_thread.joinable()) m_thread.join();
  if (m_pSource) m_pSource->Release();
}

void CPreviewOpener::GiveUp() {
  if (m_bStop.exchange(true)) return;
  if (m_pPlayer) m_pPlayer->Interrupt();
}

CSource* CPreviewOpener::Take() {
  if (m_thread.joinable()) m_thread.join();
  if (m_nOpened != 1 || GivenUp() || !m_pSource) return nullptr;
  m_pSource->AdoptPlayer(std::move(m_pPlayer));
  return std::exchange(m_pSource, nullptr);
}
