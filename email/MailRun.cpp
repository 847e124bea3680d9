#include "MailRun.h"

#include <glib.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "DlgWarning.h"
#include "MailFiles.h"
#include "MailRunFolder.h"
#include "MailTexts.h"
#include "MyProgress.h"
#include "qel/QelTimer.h"
#include "qel/QelWideText.h"

namespace {

constexpr uint32_t kTickId = 2701;
// The run looks at the copies this often: their end is seen at once, not a
// large share of the copying time later.
constexpr uint32_t kTickMs = 20;
// Some mail programs keep xdg-email waiting until they are closed: after
// this long the message is taken to be open in the mail program.
constexpr uint64_t kHandWaitMs = 15000;

std::u16string Why(CAttachmentCopier::Problem problem) {
  switch (problem) {
    case CAttachmentCopier::kNotAPlainFile:
      return MailText(kTextNoLongerAFile, "", u"no longer a plain file");
    case CAttachmentCopier::kChangedSize:
      return MailText(kTextChangedSize, "", u"it changed size while it was copied");
    case CAttachmentCopier::kNoRoom:
      return MailText(kTextNoRoom, "", u"there is no room for its copy: the disk is full");
    case CAttachmentCopier::kUnwritable:
      return MailText(kTextUnwritable, "", u"its copy could not be written");
    case CAttachmentCopier::kUnreadable:
      break;
  }
  return MailText(kTextUnreadable, "", u"it could not be read");
}

// One line a file: its name and why it was left out.
std::u16string JoinedNames(const std::vector<CAttachmentCopier::FailedFile>& files) {
  std::u16string names;
  for (const CAttachmentCopier::FailedFile& file : files) {
    if (!names.empty()) names += u"\n";
    // As the name is read, and set apart: a right-to-left name cannot turn the line round.
    names += QelIsolatedName(MailFileName(file.path)) + u" (" + Why(file.problem) + u")";
  }
  return names;
}

}  // namespace

CMailRun::CMailRun(std::vector<std::u16string> sources, std::u16string folder, std::u16string subject,
                   bool subjectIsDefault)
    : m_copier(std::move(sources), folder),
      m_folder(std::move(folder)),
      m_subject(std::move(subject)),
      m_bDefaultSubject(subjectIsDefault) {}

CMailRun::~CMailRun() { QelRemoveTimer(this, kTickId); }

bool CMailRun::UserCancelled() const { return m_pProgress && m_pProgress->IsCancelled(); }

void CMailRun::Run(CMyProgress* progress) {
  m_pProgress = progress;
  m_copier.Start();
  if (progress) {
    progress->ShowProgress(nullptr);
    progress->SetInfo(MailText(kTextCopying, "", u"Copying the files\u2026").c_str());
    QelInstallTimer(this, kTickId, kTickMs, kTickMs, &CMailRun::Tick_Proc, this);
    progress->DoModal();
    QelRemoveTimer(this, kTickId);
    // The window went before the run ended: closed or cancelled.
    if (m_phase == kCopying) {
      m_copier.Cancel();  // never waited for: a copy may be held in a read
      RemoveCopies();
      Finish(kCancelled);
    } else if (m_phase == kHanding) {
      FinishHanding();
    }
  } else {
    while (m_phase != kFinished) {
      Step();
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      if (m_phase != kFinished) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  if (m_outcome == kHandFailed) {
    std::u16string text = qel_format(
        MailText(kTextHandFailed, "s", u"Your mail program could not be opened with the message: %s.").c_str(),
        QelFromUTF8(m_handoff->error()).c_str());
    vMessageBox(nullptr, text.c_str(), nullptr, kWarnOK);
  }
}

void CMailRun::Tick_Proc(void*, uint32_t id, void* data) {
  if (id == kTickId) static_cast<CMailRun*>(data)->Step();
}

void CMailRun::Step() {
  if (m_bInStep || m_phase == kFinished) return;
  m_bInStep = true;
  if (m_phase == kCopying) {
    if (UserCancelled()) {
      m_copier.Cancel();
      RemoveCopies();
      Finish(kCancelled);
    } else if (m_copier.Done()) {
      m_copier.Wait();
      if (m_pProgress) m_pProgress->UpdateProgress(100);
      AfterCopying();
    } else if (m_pProgress) {
      m_pProgress->UpdateProgress(m_copier.Percent());
    }
  }
  if (m_phase == kHanding) {
    const bool over = m_handoff->state() != mail::Handoff::kRunning;
    if (over || UserCancelled() || QelNowMs() - m_nHandStart > kHandWaitMs) FinishHanding();
  }
  m_bInStep = false;
}

void CMailRun::AfterCopying() {
  const std::vector<CAttachmentCopier::FailedFile>& failed = m_copier.Failed();
  if (!failed.empty() && m_copier.Copies().empty()) {
    std::u16string text = qel_format(MailText(kTextAllFailed, "s", u"The files could not be copied:\n%s").c_str(),
                                     JoinedNames(failed).c_str());
    Ask(text, kWarnOK, {});
    RemoveCopies();
    Finish(kNothingCopied);
    return;
  }
  if (!failed.empty()) {
    std::u16string text = qel_format(
        MailText(kTextSomeFailed, "s", u"These files could not be copied and are left out:\n%s\n\nSend the others?")
            .c_str(),
        JoinedNames(failed).c_str());
    const WarningButtons words{MailText(kWordSend, "", u"Send"), {}, false};
    if (Ask(text, kWarnOKCancel, words) != 0) {
      RemoveCopies();
      Finish(kDeclined);
      return;
    }
    // A subject made from the names names only the files sent.
    if (m_bDefaultSubject) m_subject = MailDefaultSubject(m_copier.CopiedSources());
  }
  if (m_copier.Copies().empty()) {
    RemoveCopies();
    Finish(kNothingCopied);
    return;
  }
  if (m_copier.TotalBytes() > kLargeMail) {
    if (Ask(LargeMailQuestion(m_copier.TotalBytes()), kWarnOKCancel,
            WarningButtons{MailText(kWordSendAnyway, "", u"Send Anyway"), {}, false}) != 0) {
      RemoveCopies();
      Finish(kDeclined);
      return;
    }
  }
  mail::Message message;
  message.subject = QelToUTF8(m_subject);
  message.body = "\n\n";
  for (const std::u16string& copy : m_copier.Copies()) message.attachments.push_back(QelToUTF8(copy));
  if (m_pProgress) {
    m_pProgress->SetInfo(MailText(kTextHanding, "", u"Opening your mail program\u2026").c_str());
    if (m_bSteppedAside) m_pProgress->ShowWindow(5);
  }
  m_handoff = mail::Compose(message);
  m_nHandStart = QelNowMs();
  m_phase = kHanding;
}

int32_t CMailRun::Ask(const std::u16string& text, uint32_t buttons, const WarningButtons& words) {
  // The copying is done: a question stands alone over the album, not over
  // a finished progress window; the window comes back for the hand-off.
  WindowRef parent = nullptr;
  if (m_pProgress) {
    parent = m_pProgress->Parent();
    if (!m_bSteppedAside) m_pProgress->ShowWindow(0);
    m_bSteppedAside = true;
  }
  return vMessageBox(parent, text.c_str(), nullptr, buttons, words);
}

std::u16string CMailRun::LargeMailQuestion(uint64_t bytes) {
  const double megabytes = double(float(double(bytes) / 1048576.0));
  const int32_t limit = int32_t(kLargeMail / 1048576);
  // "2.0 MiB, more than 2 MiB" would read as no more at all. A no-break
  // space keeps each number on the line of its unit.
  if (std::round(megabytes * 10) <= limit * 10.0) {
    return qel_format(MailText(kTextJustOver, "d",
                               u"The attachments take just over %d\u00a0MiB. Some mail servers refuse messages this "
                               u"large. Send them anyway?")
                          .c_str(),
                      limit);
  }
  return qel_format(
      MailText(kTextLarge, "fd", u"The attachments take %.1f\u00a0MiB, more than %d\u00a0MiB. Send them anyway?")
          .c_str(),
      megabytes, limit);
}

void CMailRun::FinishHanding() {
  if (m_handoff->state() != mail::Handoff::kFailed) {
    Finish(kHanded);
    return;
  }
  // The mail program never got them.
  RemoveCopies();
  Finish(kHandFailed);
}

void CMailRun::Finish(Outcome outcome) {
  m_outcome = outcome;
  m_phase = kFinished;
  if (m_pProgress) m_pProgress->EndProgress();
}

void CMailRun::RemoveCopies() { RemoveMailRunFolder(m_folder); }
