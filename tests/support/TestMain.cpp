#include <gtest/gtest.h>

namespace testenv {
void CreateRoot();
void EmptyUserFolders();
void RemoveRoot();
}  // namespace testenv

namespace {

// Each test meets the user's folders as a test run on its own does: empty.
// Paths stay the same (GLib keeps the ones it read first), only what the
// tests before left in them goes.
class FreshUserFolders : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { testenv::EmptyUserFolders(); }
};

}  // namespace

int main(int argc, char** argv) {
  testenv::CreateRoot();
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshUserFolders);
  int rc = RUN_ALL_TESTS();
  testenv::RemoveRoot();
  return rc;
}
