// The e-mail bundle as the albums call it: the staged bundle is loaded, its
// entry gets the files, the confirm dialog and the progress window are
// answered as a user would, and the mail recorder shows what was handed to
// the mail program.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <utility>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "EmailTestSupport.h"
#include "LoopWait.h"
#include "MediaTools.h"
#include "NuvoDlgParam.h"
#include "TestEnvironment.h"
#include "mail/Composer.h"
#include "qel/QelHeadless.h"
#include "qel/QelImageControl.h"
#include "qel/QelLibrary.h"
#include "qel/QelWideText.h"

namespace fs = std::filesystem;
namespace hl = qel::headless;

namespace {

using emailtest::MakeMovie;
using emailtest::MakePhoto;

std::u16string U16(const fs::path& p) { return QelFromUTF8(p.string()); }

bool SameBytes(const fs::path& a, const fs::path& b) {
  return std::system(("cmp -s " + mediatools::Quote(a) + " " + mediatools::Quote(b)).c_str()) == 0;
}

int Mode(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return int(st.st_mode & 0777);
}

// The user lets the progress window run.
void LetProgressRun() {
  hl::AnswerNextModalBy([](CQelWindow*) {});
}

std::u16string Text(CQelWindow* w, const char* name) { return hl::Read(w, name).text; }

class EmailBundle : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("DUNSELLOW_BUNDLE", (testenv::StageDir() / "Dunsellow.app").c_str(), 1);
    working_ = emailtest::EmptyMailWorkingFolder();
    media_ = testenv::MakeTempDir("media");
    mail::ClearRecordedMessages();
    mail::SetRecorderStatus(0);
    hl::ClearModalAnswers();
  }
  void TearDown() override {
    EXPECT_EQ(hl::PendingModalAnswers(), 0u) << "a dialog expected by the test did not come";
    hl::ClearModalAnswers();
    mail::SetRecorderStatus(0);
    mail::ClearRecordedMessages();
    emailtest::EmptyMailWorkingFolder();
  }

  int32_t Send(const std::vector<fs::path>& files) {
    std::vector<std::u16string> paths;
    for (const fs::path& f : files) paths.push_back(U16(f));
    bool found = false;
    int32_t answer = CallBundleDialog(u"ZylEmail.bundle", "OrvMailDlg", paths, nullptr, false, nullptr, &found);
    EXPECT_TRUE(found);
    return answer;
  }

  fs::path working_;
  fs::path media_;
};

TEST_F(EmailBundle, BadRecordsShowNothing) {
  const fs::path bundle = testenv::StageDir() / "Dunsellow.app" / "Contents" / "ZylEmail.bundle";
  QelLibraryRef library = QelLoadLibrary(U16(bundle).c_str());
  ASSERT_NE(library, nullptr);
  auto entry = reinterpret_cast<PFN_OrvMailDlg>(QelGetProcAddress(library, "OrvMailDlg"));
  ASSERT_NE(entry, nullptr);
  // A dialog shown by mistake would take this answer.
  hl::AnswerNextModalWith(1);
  EXPECT_EQ(entry(nullptr, nullptr), -1);
  NuvoDLGPARAM noItems;
  noItems.count = 2;
  EXPECT_EQ(entry(&noItems, nullptr), -1);
  NuvoDLGPARAM wrongSize;
  wrongSize.size = 20;
  EXPECT_EQ(entry(&wrongSize, nullptr), -1);
  NuvoDLGPARAM empty;
  EXPECT_EQ(entry(&empty, nullptr), 0);
  QelFreeLibrary(library);
  EXPECT_EQ(hl::PendingModalAnswers(), 1u);
  hl::ClearModalAnswers();
  EXPECT_TRUE(mail::RecordedMessages().empty());
}

// Files the album still shows but that are gone, links, names that came
// with characters that are not text, other kinds: each is named with why,
// in a window, and nothing is sent when none is left.
TEST_F(EmailBundle, FilesThatCannotBeSentAreNamedWithWhy) {
  for (const char* name : {"notes.txt", "scan.png", "clip.mp4", "photo.jpe", "noextension", "trailing."})
    testenv::WriteFile(media_ / name, "data");
  fs::create_directory(media_ / "folder.jpg");
  ASSERT_EQ(::mkfifo((media_ / "pipe.jpg").c_str(), 0600), 0);
  fs::create_symlink("/etc/passwd", media_ / "passwd.jpg");
  std::vector<std::u16string> paths{U16(media_ / "missing.jpg"), U16(media_) + u"/bad\uFFFDname.jpg"};
  for (const char* name :
       {"notes.txt", "scan.png", "clip.mp4", "photo.jpe", "noextension", "trailing.", "folder.jpg", "pipe.jpg", "passwd.jpg"})
    paths.push_back(U16(media_ / name));
  std::u16string told;
  hl::AnswerNextModalBy([&](CQelWindow* w) { told = Text(w, "text_Msg"); }, "butn_OK");
  bool found = false;
  EXPECT_EQ(CallBundleDialog(u"ZylEmail.bundle", "OrvMailDlg", paths, nullptr, false, nullptr, &found), 0);
  EXPECT_TRUE(found);
  const std::string text = QelToUTF8(told);
  EXPECT_NE(text.find("None of these files can be sent"), std::string::npos) << text;
  const std::pair<const char*, const char*> lines[] = {
      {"missing.jpg", "moved or deleted"}, {"name.jpg", "not valid text"}, {"notes.txt", "only JPEG"},
      {"trailing.", "only JPEG"},          {"folder.jpg", "not a plain file"}, {"pipe.jpg", "not a plain file"},
      {"passwd.jpg", "a link"},
  };
  for (const auto& [name, why] : lines) {
    const size_t at = text.find(name);
    ASSERT_NE(at, std::string::npos) << name << " in " << text;
    EXPECT_NE(text.substr(at, text.find('\n', at) - at).find(why), std::string::npos) << name << ": " << text;
  }
  EXPECT_TRUE(mail::RecordedMessages().empty());
}

// Links are never followed: a photo's name linking to a private file or to
// the password list is left out, said, and not counted as an attachment.
TEST_F(EmailBundle, LinksAreNamedAndNeverSent) {
  MakePhoto(media_ / "real.jpg");
  testenv::WriteFile(media_ / "private", "secret");
  ::chmod((media_ / "private").c_str(), 0600);
  fs::create_symlink(media_ / "private", media_ / "shadow.jpg");
  fs::create_symlink("/etc/passwd", media_ / "passwd.jpg");
  std::u16string told;
  hl::AnswerNextModalBy([&](CQelWindow* w) { told = Text(w, "text_Msg"); }, "butn_OK");
  hl::AnswerNextModalBy([](CQelWindow* w) { EXPECT_EQ(Text(w, "view_AttachNum"), u"1/1"); }, "butn_Attach");
  LetProgressRun();
  EXPECT_EQ(Send({media_ / "shadow.jpg", media_ / "real.jpg", media_ / "passwd.jpg"}), 1);
  EXPECT_NE(told.find(u"left out"), std::u16string::npos) << QelToUTF8(told);
  EXPECT_NE(told.find(u"\u2068shadow.jpg\u2069 (a link"), std::u16string::npos) << QelToUTF8(told);
  EXPECT_NE(told.find(u"\u2068passwd.jpg\u2069 (a link"), std::u16string::npos) << QelToUTF8(told);
  const auto sent = mail::RecordedMessages();
  ASSERT_EQ(sent.size(), 1u);
  ASSERT_EQ(sent[0].attachments, std::vector<std::string>{(working_ / "0" / "Attachment0.jpg").string()});
  EXPECT_TRUE(SameBytes(working_ / "0" / "Attachment0.jpg", media_ / "real.jpg"));
}

// A FIFO or a link to an endless device put in a confirmed file's place is
// refused at once: never waited on, never copied until the disk is full.
TEST_F(EmailBundle, AFifoOrDeviceSwappedInAfterConfirmingIsRefusedAtOnce) {
  for (bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancelled" : "let run");
    mail::ClearRecordedMessages();
    const fs::path dir = testenv::MakeTempDir("swap");
    MakePhoto(dir / "a.jpg");
    MakePhoto(dir / "b.jpg");
    const fs::path large = dir / "large.mov";
    if (cancel) testenv::WriteFile(large, std::string(32 << 20, 'm'));
    hl::AnswerNextModalBy([&](CQelWindow*) {
      fs::remove(dir / "a.jpg");
      ASSERT_EQ(::mkfifo((dir / "a.jpg").c_str(), 0600), 0);
      fs::remove(dir / "b.jpg");
      fs::create_symlink("/dev/zero", dir / "b.jpg");
    }, "butn_Attach");
    std::u16string told;
    if (cancel) {
      hl::AnswerNextModal("butn_Cancel");
      EXPECT_EQ(Send({large, dir / "a.jpg", dir / "b.jpg"}), 1);
    } else {
      LetProgressRun();
      hl::AnswerNextModalBy([&](CQelWindow* w) { told = Text(w, "text_Msg"); }, "butn_OK");
      EXPECT_EQ(Send({dir / "a.jpg", dir / "b.jpg"}), 1);
      EXPECT_NE(told.find(u"\u2068a.jpg\u2069 (no longer a plain file)"), std::u16string::npos) << QelToUTF8(told);
      EXPECT_NE(told.find(u"\u2068b.jpg\u2069 (no longer a plain file)"), std::u16string::npos) << QelToUTF8(told);
    }
    EXPECT_TRUE(mail::RecordedMessages().empty());
    EXPECT_FALSE(fs::exists(working_ / "0" / "Attachment1.jpg"));
    EXPECT_FALSE(fs::exists(working_ / "0" / "Attachment2.jpg"));
  }
}

TEST_F(EmailBundle, ConfirmedFilesAreCopiedIntoAPrivateFolderAndHandedOver) {
  MakePhoto(media_ / "a.JPG");
  MakeMovie(media_ / "b.mov");
  testenv::WriteFile(media_ / "c.txt", "not sent");
  std::u16string told;
  hl::AnswerNextModalBy([&](CQelWindow* w) { told = Text(w, "text_Msg"); }, "butn_OK");
  hl::AnswerNextModalBy([](CQelWindow* w) {
    EXPECT_EQ(Text(w, "view_AttachNum"), u"1/2");
    EXPECT_FALSE(hl::Read(w, "butn_Previous").enabled);
    EXPECT_TRUE(hl::Read(w, "butn_next").enabled);
    EXPECT_EQ(Text(w, "edit_Subject"), u"Photos and movies: a.JPG, b.mov");
    EXPECT_TRUE(hl::Click(w, "butn_next"));
    EXPECT_EQ(Text(w, "view_AttachNum"), u"2/2");
    EXPECT_TRUE(hl::Read(w, "butn_Previous").enabled);
    EXPECT_FALSE(hl::Read(w, "butn_next").enabled);
    EXPECT_TRUE(hl::Click(w, "butn_Previous"));
    EXPECT_EQ(Text(w, "view_AttachNum"), u"1/2");
    EXPECT_TRUE(hl::TypeText(w, "edit_Subject", u"Lesson 4: \"cells\""));
  }, "butn_Attach");
  LetProgressRun();
  EXPECT_EQ(Send({media_ / "a.JPG", media_ / "b.mov", media_ / "c.txt"}), 1);
  EXPECT_NE(told.find(u"left out:\n\u2068c.txt\u2069 (only JPEG"), std::u16string::npos) << QelToUTF8(told);

  const auto sent = mail::RecordedMessages();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].subject, "Lesson 4: \"cells\"");
  EXPECT_EQ(sent[0].body, "\n\n");
  const fs::path folder = working_ / "0";
  ASSERT_EQ(sent[0].attachments,
            (std::vector<std::string>{(folder / "Attachment0.JPG").string(), (folder / "Attachment1.mov").string()}));
  EXPECT_TRUE(SameBytes(folder / "Attachment0.JPG", media_ / "a.JPG"));
  EXPECT_TRUE(SameBytes(folder / "Attachment1.mov", media_ / "b.mov"));
  EXPECT_EQ(Mode(folder), 0700);
  EXPECT_EQ(Mode(working_), 0700);
}

// The counter counts what will be sent, a file without a preview too.
TEST_F(EmailBundle, TheCounterCountsEveryAttachmentAndReturnAttaches) {
  MakePhoto(media_ / "one.jpg");
  testenv::WriteFile(media_ / "broken.mov", "no movie in here");
  MakePhoto(media_ / "three.jpeg");
  hl::AnswerNextModalBy([](CQelWindow* w) {
    EXPECT_EQ(Text(w, "view_AttachNum"), u"1/3");
    EXPECT_TRUE(hl::Click(w, "butn_next"));
    EXPECT_EQ(Text(w, "view_AttachNum"), u"2/3");
    EXPECT_TRUE(hl::TypeText(w, "edit_Subject", u"Typed"));
    EXPECT_TRUE(hl::PressKey(w, 13));
  });
  LetProgressRun();
  EXPECT_EQ(Send({media_ / "one.jpg", media_ / "broken.mov", media_ / "three.jpeg"}), 1);
  const auto sent = mail::RecordedMessages();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].subject, "Typed");
  EXPECT_EQ(sent[0].attachments.size(), 3u);
}

// The preview reads each picture when it is shown, at the preview's size,
// on a thread: the dialog is up before any picture is read, a file without
// a picture shows an empty preview, and stepping on shows the next one.
TEST_F(EmailBundle, ThePreviewReadsEachPictureAsItIsShownAtItsSize) {
  MakePhoto(media_ / "wide.jpg", "1600x800");
  testenv::WriteFile(media_ / "broken.mov", "no movie in here");
  MakePhoto(media_ / "tall.jpg", "600x1200");
  hl::AnswerNextModalBy([](CQelWindow* w) {
    auto* preview = qel::ImageControl::From(hl::FindElement(w, "imgc_EmailPreview"));
    ASSERT_NE(preview, nullptr);
    const SIZE box = preview->LaidOutSize().cx > 0 ? preview->LaidOutSize() : preview->FrameSize();
    auto shownSize = [&] {
      SIZE s{0, 0};
      if (preview->Pict()) s = preview->Pict()->Size();
      return s;
    };
    ASSERT_TRUE(testloop::PumpUntil([&] { return preview->Pict() != nullptr; }, 20)) << "the first picture";
    // Fitted into the preview, not the photo's own size.
    EXPECT_EQ(shownSize().cx, box.cx);
    EXPECT_LE(shownSize().cy, box.cy);
    EXPECT_TRUE(hl::Click(w, "butn_next"));
    EXPECT_EQ(Text(w, "view_AttachNum"), u"2/3");
    EXPECT_TRUE(hl::Click(w, "butn_next"));
    EXPECT_EQ(Text(w, "view_AttachNum"), u"3/3");
    ASSERT_TRUE(testloop::PumpUntil([&] { return preview->Pict() && shownSize().cy > shownSize().cx; }, 20))
        << "the tall photo";
    EXPECT_EQ(shownSize().cy, box.cy);
    EXPECT_TRUE(hl::Click(w, "butn_Previous"));
    EXPECT_EQ(Text(w, "view_AttachNum"), u"2/3");
    EXPECT_EQ(preview->Pict(), nullptr) << "a file without a picture shows none";
    EXPECT_TRUE(hl::Click(w, "butn_Previous"));
    ASSERT_TRUE(testloop::PumpUntil([&] { return preview->Pict() && shownSize().cx > shownSize().cy; }, 20))
        << "the wide photo again";
  }, "butn_Cancel");
  EXPECT_EQ(Send({media_ / "wide.jpg", media_ / "broken.mov", media_ / "tall.jpg"}), 1);
  EXPECT_TRUE(mail::RecordedMessages().empty());
}

TEST_F(EmailBundle, OneFileDisablesBothStepsAndEscapeSendsNothing) {
  MakePhoto(media_ / "only.jpg");
  hl::AnswerNextModalBy([](CQelWindow* w) {
    EXPECT_EQ(Text(w, "view_AttachNum"), u"1/1");
    EXPECT_FALSE(hl::Read(w, "butn_Previous").enabled);
    EXPECT_FALSE(hl::Read(w, "butn_next").enabled);
    EXPECT_TRUE(hl::PressKey(w, 27));
  });
  EXPECT_EQ(Send({media_ / "only.jpg"}), 1);
  EXPECT_TRUE(mail::RecordedMessages().empty());
  EXPECT_FALSE(fs::exists(working_ / "0"));
}

TEST_F(EmailBundle, EveryRunCopiesIntoAFolderOfItsOwn) {
  MakePhoto(media_ / "a.jpg");
  for (int run = 0; run < 2; ++run) {
    hl::AnswerNextModal("butn_Attach");
    LetProgressRun();
    EXPECT_EQ(Send({media_ / "a.jpg"}), 1);
  }
  const auto sent = mail::RecordedMessages();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].attachments[0], (working_ / "0" / "Attachment0.jpg").string());
  EXPECT_EQ(sent[1].attachments[0], (working_ / "1" / "Attachment0.jpg").string());
  // The first message's copy is still there for its mail program.
  EXPECT_TRUE(SameBytes(working_ / "0" / "Attachment0.jpg", media_ / "a.jpg"));
}

// The question names a size that reads as more than the limit, and comes
// alone: the finished progress window is out of the way while it is asked.
TEST_F(EmailBundle, MoreThanTwoMegabytesIsAskedAbout) {
  struct Case {
    uintmax_t bytes;
    const char* answer;  // null: no question
    bool sent;
    const char16_t* said;
  };
  for (const Case& c : {Case{0x200000, nullptr, true, nullptr},
                        Case{0x200001, "butn_OK", true, u"take just over 2\u00a0MiB."},
                        Case{0x200001, "butn_Cancel", false, u"take just over 2\u00a0MiB."},
                        Case{0x20A3D7, "butn_OK", true, u"take just over 2\u00a0MiB."},  // 2.04 MiB
                        Case{0x380000, "butn_OK", true, u"take 3.5\u00a0MiB, more than 2\u00a0MiB."}}) {
    SCOPED_TRACE(std::to_string(c.bytes) + (c.answer ? c.answer : ""));
    mail::ClearRecordedMessages();
    const fs::path file = media_ / "large.bmp";
    testenv::WriteFile(file, std::string(c.bytes, 'x'));
    hl::AnswerNextModal("butn_Attach");
    LetProgressRun();
    std::u16string question;
    bool progressShown = true;
    if (c.answer) {
      hl::AnswerNextModalBy([&](CQelWindow* w) {
        question = Text(w, "text_Msg");
        progressShown = false;
        for (CQelWindow* other : QelWindows()) {
          if (hl::FindElement(other, "hscl_progress") && other->IsWindowVisible()) progressShown = true;
        }
      }, c.answer);
    }
    EXPECT_EQ(Send({file}), 1);
    EXPECT_EQ(mail::RecordedMessages().size(), c.sent ? 1u : 0u);
    if (c.answer) {
      EXPECT_NE(question.find(c.said), std::u16string::npos) << QelToUTF8(question);
      EXPECT_FALSE(progressShown) << "the question stands over the progress window";
    }
  }
}

TEST_F(EmailBundle, CancelWhileCopyingSendsNothingAndLeavesNoCopies) {
  const fs::path movie = media_ / "long.mov";
  testenv::WriteFile(movie, std::string(32 << 20, 'm'));
  hl::AnswerNextModal("butn_Attach");
  hl::AnswerNextModal("butn_Cancel");
  EXPECT_EQ(Send({movie, movie}), 1);
  EXPECT_TRUE(mail::RecordedMessages().empty());
  // Cancel does not wait for a copy in progress: the copier removes what
  // it was writing when it next looks, and the folder with it.
  EXPECT_TRUE(testloop::PumpUntil([&] { return !fs::exists(working_ / "0"); })) << "the copies' folder stayed";
}

// A file left out is named with why, and a subject made from the names
// names only the files sent; a subject the user wrote is the user's.
TEST_F(EmailBundle, FilesThatCouldNotBeCopiedAreNamedAndLeftOutOfTheSubject) {
  struct Case {
    const char* how;
    std::function<void(const fs::path&)> leaveOut;  // done to gone.jpg while the dialog is up
    const char16_t* why;
    const char16_t* typed;  // a subject typed in the dialog, or null
    const char* subject;
  };
  const Case cases[] = {
      {"removed", [](const fs::path& p) { fs::remove(p); }, u"\u2068gone.jpg\u2069 (it could not be read)", nullptr,
       "Photos and movies: kept.jpg"},
      {"a FIFO swapped in",
       [](const fs::path& p) {
         fs::remove(p);
         ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
       },
       u"\u2068gone.jpg\u2069 (no longer a plain file)", nullptr, "Photos and movies: kept.jpg"},
      {"typed subject", [](const fs::path& p) { fs::remove(p); }, u"gone.jpg", u"Both pictures",
       "Both pictures"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    mail::ClearRecordedMessages();
    const fs::path dir = testenv::MakeTempDir("left-out");
    MakePhoto(dir / "kept.jpg");
    MakePhoto(dir / "gone.jpg");
    hl::AnswerNextModalBy([&](CQelWindow* w) {
      if (c.typed) {
        EXPECT_TRUE(hl::TypeText(w, "edit_Subject", c.typed));
      }
      c.leaveOut(dir / "gone.jpg");
    }, "butn_Attach");
    LetProgressRun();
    std::u16string told;
    hl::AnswerNextModalBy([&](CQelWindow* w) { told = Text(w, "text_Msg"); }, "butn_OK");
    EXPECT_EQ(Send({dir / "kept.jpg", dir / "gone.jpg"}), 1);
    EXPECT_NE(told.find(c.why), std::u16string::npos) << QelToUTF8(told);
    const auto sent = mail::RecordedMessages();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].subject, c.subject);
    ASSERT_EQ(sent[0].attachments.size(), 1u);
    EXPECT_NE(sent[0].attachments[0].find("/Attachment0.jpg"), std::string::npos);
  }
}

// The cache's disk is full: the copies cannot be written, and the message
// says so (not that the movie could not be read). A small file system of
// its own stands for the full disk.
TEST_F(EmailBundle, AFullDiskSaysTheCopyCouldNotBeWritten) {
  const fs::path cache = std::getenv("XDG_CACHE_HOME");
  if (std::system(("mount -t tmpfs -o size=256k tmpfs " + mediatools::Quote(cache) + " 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "no small file system can be mounted here";
  struct Unmount {
    fs::path at;
    ~Unmount() { EXPECT_EQ(std::system(("umount " + mediatools::Quote(at)).c_str()), 0); }
  } unmount{cache};
  const fs::path movie = media_ / "lesson.mov";
  testenv::WriteFile(movie, std::string(1 << 20, 'm'));
  hl::AnswerNextModal("butn_Attach");
  LetProgressRun();
  std::u16string told;
  hl::AnswerNextModalBy([&](CQelWindow* w) { told = Text(w, "text_Msg"); }, "butn_OK");
  EXPECT_EQ(Send({movie}), 1);
  EXPECT_NE(told.find(u"\u2068lesson.mov\u2069 (there is no room for its copy: the disk is full)"), std::u16string::npos)
      << QelToUTF8(told);
  EXPECT_EQ(told.find(u"could not be read"), std::u16string::npos) << QelToUTF8(told);
  EXPECT_TRUE(mail::RecordedMessages().empty());
  EXPECT_FALSE(fs::exists(working_ / "0"));
}

TEST_F(EmailBundle, AMailProgramThatFailsIsReported) {
  MakePhoto(media_ / "a.jpg");
  mail::SetRecorderStatus(3);
  hl::AnswerNextModal("butn_Attach");
  LetProgressRun();
  std::u16string told;
  hl::AnswerNextModalBy([&](CQelWindow* w) { told = Text(w, "text_Msg"); }, "butn_OK");
  EXPECT_EQ(Send({media_ / "a.jpg"}), 1);
  EXPECT_NE(told.find(u"no mail program"), std::u16string::npos) << QelToUTF8(told);
  // The mail program never got the copies: they are not kept for it.
  EXPECT_FALSE(fs::exists(working_ / "0"));
}

}  // namespace
