#include "PreviewOpener.h"

#include <utility>

#include "MovieSource.h"
#include "media/Player.h"
#include "qel/QelWideText.h"

CPreviewOpener::CPreviewOpener(const std::u16string& path, std::function<void()> ended)
    : m_path(path), m_pSource(new CSource()), m_pPlayer(std::make_unique<media::Player>()) {
  m_pSource->AddRef();
  m_pSource->SetFilePath(m_path.c_str());
  m_thread = std::thread([this, ended = std::move(ended)] {
    m_nOpened = m_pSource->OpenForPreview(m_pStop);
    // The player that plays it opens here too: not on the window's thread
    // when Play is first clicked.
    if (m_nOpened == 1 && !m_pStop->load()) m_nPlayerResult = m_pPlayer->Open(QelToUTF8(m_path));
    m_bEnded = true;
    if (ended) ended();
  });
}

CPreviewOpener::~CPreviewOpener() {
  // A source taken keeps the stop flag for its reads: it is left alone.
  if (m_pSource) GiveUp();
  if (m_thread.joinable()) m_thread.join();
  if (m_pSource) m_pSource->Release();
}

void CPreviewOpener::GiveUp() {
  if (m_pStop->exchange(true)) return;
  if (m_pPlayer) m_pPlayer->Interrupt();
}

CSource* CPreviewOpener::Take() {
  if (m_thread.joinable()) m_thread.join();
  if (m_nOpened != 1 || GivenUp() || !m_pSource) return nullptr;
  m_pSource->AdoptPlayer(m_nPlayerResult == 0 ? std::move(m_pPlayer) : nullptr);
  return std::exchange(m_pSource, nullptr);
}
