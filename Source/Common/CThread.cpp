/*
 * Implements the worker thread's life. The constructor makes the stop and resume events and a
 * thread that stays held until the first Resume. ThreadRoutine points a thread-local at the
 * object's stop flag, runs Execute, then marks the thread finished. Kill_Ex only raises the stop.
 * Kill and StopAndJoin also raise resume, so a paused Execute can see the stop, and then wait.
 */
#include "CThread.h"

namespace THREAD {

CThread::CThread(bool createSuspended) : m_bSuspended(createSuspended) {
  m_hStop = QelCreateEvent(1, 0);
  m_hResume = QelCreateEvent(1, 0);
  m_hThread = QelCreateThread(&CThread::ThreadRoutine, this, 0, 0);
  if (!createSuspended) Resume();
}

CThread::~CThread() {
  // Joins before the thread handle and events are closed, since a running Execute still polls
  // them.
  StopAndJoin();
  if (m_hThread) QelCloseThreadRef(m_hThread);  // a never-started thread is discarded
  m_hThread = nullptr;
  m_bFinished = true;
  // The events go last: a running thread polls them until it has ended.
  QelCloseEvent(m_hStop);
  QelCloseEvent(m_hResume);
  m_hStop = m_hResume = nullptr;
}

namespace {
thread_local const std::atomic<bool>* t_stopAsked = nullptr;
}  // namespace

const std::atomic<bool>* CThread::StopAskedHere() { return t_stopAsked; }

uint32_t CThread::ThreadRoutine(void* self) {
  auto* thread = static_cast<CThread*>(self);
  // Only this thread sees this object's flag through StopAskedHere; it is cleared before the
  // thread is marked finished.
  t_stopAsked = &thread->m_bStopAsked;
  thread->Execute();
  t_stopAsked = nullptr;
  thread->m_bFinished = true;
  QelResetEvent(thread->m_hStop);
  return uint32_t(thread->m_nExitValue);
}

bool CThread::Resume() {
  if (m_bNotStarted) {
    if (!m_hThread || QelResumeThread(m_hThread) == QEL_RESUME_FAILED) return false;
    m_bNotStarted = false;
  }
  m_bSuspended = false;
  // Wakes an Execute waiting in WaitForResume after a Suspend.
  QelSetEvent(m_hResume);
  return true;
}

bool CThread::Suspend() {
  QelResetEvent(m_hResume);
  m_bSuspended = true;
  return true;
}

bool CThread::WaitForKill() { return QelWaitEvent(m_hStop, 0) == QEL_WAIT_OBJECT_0; }

bool CThread::WaitForResume() { return QelWaitEvent(m_hResume, 0) == QEL_WAIT_OBJECT_0; }

bool CThread::Kill_Ex() {
  m_bStopAsked = true;
  QelSetEvent(m_hStop);
  return true;
}

bool CThread::Kill() {
  if (m_bNotStarted) {
    // Held since it was made: it never runs.
    if (!m_hThread || !QelTerminateThread(m_hThread, 1)) return false;
    m_bTerminate = true;
    m_bFinished = true;
    return true;
  }
  m_bStopAsked = true;
  QelSetEvent(m_hStop);
  QelSetEvent(m_hResume);  // a held Execute must see the stop to end
  // Joined rather than polled; Terminate() from another thread gives up.
  while (!m_bFinished && !m_bTerminate) {
    if (QelWaitThread(m_hThread, 100) == QEL_WAIT_OBJECT_0) break;
  }
  return true;
}

void CThread::StopAndJoin() {
  if (m_bNotStarted || !m_hThread) return;
  m_bStopAsked = true;
  QelSetEvent(m_hStop);
  QelSetEvent(m_hResume);
  // No timeout: Terminate does not cut this wait short.
  QelWaitThread(m_hThread, QEL_INFINITE);
}

uint32_t CThread::WaitFor() { return QelWaitThread(m_hThread, QEL_INFINITE); }

int32_t CThread::GetStatus() const {
  // For example, a suspended thread that has finished gives 1 | 2 = 3.
  return (m_bSuspended ? 1 : 0) | (m_bFinished ? 2 : 0) | (m_bTerminate ? 4 : 0);
}

bool CThread::SetPriority(int32_t priority) { return QelSetThreadPriority(m_hThread, priority) == 1; }

}  // namespace THREAD
