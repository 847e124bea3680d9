/*
 * Reads preview pictures on a worker thread that the constructor starts. Want replaces the list of
 * wanted indexes and wakes the worker. The worker takes the first wanted index that is in range
 * and not yet read, decodes it without holding the lock, queues the result and posts a message.
 * Take hands the queue to the caller. The destructor stops the worker, joins it and deletes DIBs
 * nobody took.
 */
#include "EmailPreviewReader.h"

#include "DibHelper.h"
#include "qel/QelMessage.h"

CEmailPreviewReader::CEmailPreviewReader(std::vector<Source> sources, SIZE box, WindowRef window)
    : m_sources(std::move(sources)), m_box(box), m_window(window) {
  // m_thread is declared last, so every member the thread uses is ready when it starts.
  m_thread = std::thread([this] { Run(); });
}

CEmailPreviewReader::~CEmailPreviewReader() {
  Stop();
  m_thread.join();
  for (Read& read : m_done) DIBDelete(read.second);
}

void CEmailPreviewReader::Want(std::vector<int32_t> order) {
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_wanted = std::move(order);
  }
  m_wake.notify_all();
}

void CEmailPreviewReader::Forget(int32_t index) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_read.erase(index);
}

void CEmailPreviewReader::Stop() {
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_bStop = true;
  }
  // Set outside the lock because the video decode polls this flag while it is running.
  m_giveUp = true;
  m_wake.notify_all();
}

std::vector<CEmailPreviewReader::Read> CEmailPreviewReader::Take() {
  std::lock_guard<std::mutex> hold(m_lock);
  return std::exchange(m_done, {});
}

void CEmailPreviewReader::Run() {
  std::unique_lock<std::mutex> hold(m_lock);
  for (;;) {
    int32_t next = -1;
    m_wake.wait(hold, [&] {
      if (m_bStop) return true;
      for (int32_t index : m_wanted) {
        if (index >= 0 && size_t(index) < m_sources.size() && !m_read.count(index)) {
          next = index;
          return true;
        }
      }
      return false;
    });
    if (m_bStop) return;
    // Marked before the lock is released, so the same index is never picked twice.
    m_read.insert(next);
    hold.unlock();
    const Source& source = m_sources[size_t(next)];
    unsigned char* dib = source.movie ? DibGetFromVideoFile(source.path.c_str(), m_box.cx, m_box.cy, &m_giveUp)
                                      : DibGetFromImageFile(source.path.c_str(), m_box.cx, m_box.cy);
    hold.lock();
    m_done.emplace_back(next, dib);
    if (m_window) PostMessage(m_window, kMsgPictureRead, 0, 0);
  }
}
