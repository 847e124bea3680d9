// Printers and papers asked in the background: a print system that has not
// answered yet keeps nobody waiting, and its answer, once it comes, is told
// to the listeners on the main loop and given from then on.
#include <glib.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "print/PrintSystem.h"

namespace {

// A print system that answers once it is let.
class HeldSystem : public print::PrintSystem {
 public:
  std::vector<print::Printer> Printers() override {
    Wait();
    return {print::Printer{"Office", "Acme Laser", true, false, false}};
  }
  std::vector<print::Media> MediaOf(const std::string& printer) override {
    Wait();
    if (printer != "Office") return {};
    return {print::Media{"iso_a4_210x297mm", "A4", 21000, 29700, 500, 500, 500, 500}};
  }
  print::JobResult Submit(const print::JobRequest&) override { return {true, 1, ""}; }
  void Answer() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    let_.notify_all();
  }

 private:
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    let_.wait(lock, [this] { return open_; });
  }
  std::mutex mutex_;
  std::condition_variable let_;
  bool open_ = false;
};

class BackgroundPrintSystem : public ::testing::Test {
 protected:
  void SetUp() override {
    listener_ = print::AddPrintersListener([this] { ++told_; });
  }
  void TearDown() override {
    held_->Answer();  // no thread left waiting
    print::RemovePrintersListener(listener_);
  }
  // Runs the main loop until the listeners were told `n` times.
  bool ToldTimes(int n) {
    const gint64 until = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
    while (told_ < n && g_get_monotonic_time() < until) g_main_context_iteration(nullptr, FALSE);
    return told_ == n;
  }

  std::shared_ptr<HeldSystem> held_ = std::make_shared<HeldSystem>();
  std::shared_ptr<print::PrintSystem> system_ = print::MakeBackgroundSystem(held_, 50);
  int listener_ = 0;
  int told_ = 0;
};

TEST_F(BackgroundPrintSystem, ASilentPrintServerKeepsNobodyWaitingAndItsLateAnswerIsTold) {
  // Asked before it answers: nothing yet, and still looking.
  EXPECT_TRUE(system_->Printers().empty());
  EXPECT_TRUE(system_->MediaOf("Office").empty());
  EXPECT_TRUE(system_->Looking());
  EXPECT_EQ(system_->Changes(), 0u);
  held_->Answer();
  // The printers and the papers each changed what was known.
  ASSERT_TRUE(ToldTimes(2));
  EXPECT_EQ(system_->Changes(), 2u);
  EXPECT_FALSE(system_->Looking());
  const std::vector<print::Printer> printers = system_->Printers();
  ASSERT_EQ(printers.size(), 1u);
  EXPECT_EQ(printers[0].name, "Office");
  const std::vector<print::Media> media = system_->MediaOf("Office");
  ASSERT_EQ(media.size(), 1u);
  EXPECT_EQ(media[0].name, "A4");
  // Asked again at once: the answer just given, nothing new to tell.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_EQ(told_, 2);
}

TEST_F(BackgroundPrintSystem, AnAnswerInTimeIsGivenAtOnceAndNotToldAgain) {
  held_->Answer();
  auto quick = print::MakeBackgroundSystem(held_, 20000);
  ASSERT_EQ(quick->Printers().size(), 1u);
  ASSERT_EQ(quick->MediaOf("Office").size(), 1u);
  EXPECT_TRUE(quick->MediaOf("Elsewhere").empty());
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_EQ(told_, 0);
  EXPECT_EQ(quick->Changes(), 0u);
}

}  // namespace
