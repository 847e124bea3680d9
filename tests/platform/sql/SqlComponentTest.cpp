/*
 * Tests a SQL component loaded from a shared library. SetUp loads the bundle, looks up its entry
 * point and asks it for a connection, which each test drives through Open, Execute, commands and
 * record sets. TearDown releases the connection before it frees the library that supplies the
 * connection's code. Results are checked by status codes and, after Close, by reading the file
 * with a separate SQLite command-line run.
 */
#include <gtest/gtest.h>

#include <string>

#include "SqliteCli.h"
#include "TestEnvironment.h"
#include "qel/QelLibrary.h"
#include "qel/QelWideText.h"
#include "sql/VdlSQ.h"

namespace {

class SqlComponent : public ::testing::Test {
 protected:
  void SetUp() override {
    library_ = QelLoadLibrary(QelFromUTF8(VDLSQ_BUNDLE).c_str());
    ASSERT_NE(library_, nullptr);
    entry_ = reinterpret_cast<VdlSQGetClassObjectFn>(QelGetProcAddress(library_, "MyDllGetClassObject"));
    ASSERT_NE(entry_, nullptr);
    ASSERT_EQ(entry_(CLSID_VdlSQConnection, IID_IVdlSQConnection, reinterpret_cast<void**>(&c_)), VDLSQ_OK);
    ASSERT_NE(c_, nullptr);
    // Each test gets a fresh temporary folder; the file is only named here and the tests open it.
    db_ = testenv::MakeTempDir("sql") / "t.db";
  }
  void TearDown() override {
    if (c_) c_->Release();
    if (library_) QelFreeLibrary(library_);
  }
  std::u16string Path() { return QelFromUTF8(db_.string()); }

  QelLibraryRef library_ = nullptr;
  VdlSQGetClassObjectFn entry_ = nullptr;
  IVdlSQConnection* c_ = nullptr;
  std::filesystem::path db_;
};

}  // namespace

TEST_F(SqlComponent, ServesOnlyTheConnection) {
  // Preset to non-null, so the check below proves a refused request clears the out pointer.
  void* out = reinterpret_cast<void*>(1);
  VdlSQGuid other = CLSID_VdlSQConnection;
  // Flipping one bit gives an id that differs from the served class by that bit alone.
  other.Data4[7] ^= 1;
  EXPECT_EQ(entry_(other, IID_IVdlSQConnection, &out), VDLSQ_E_NOTSERVED);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(entry_(CLSID_VdlSQConnection, other, &out), VDLSQ_E_NOTSERVED);
  // A null out pointer is refused with the same status as an unknown id.
  EXPECT_EQ(entry_(CLSID_VdlSQConnection, IID_IVdlSQConnection, nullptr), VDLSQ_E_NOTSERVED);
}

TEST_F(SqlComponent, BoundValuesNeverChangeTheStatement) {
  ASSERT_EQ(c_->Open(Path().c_str(), u"TelvinQorb", u"KTNVault"), VDLSQ_OK);
  ASSERT_EQ(c_->Execute(u"create table T (Name, Data);"), VDLSQ_OK);
  // The last two: a name whose byte 0xE9 is not UTF-8 (as the suite's wide
  // text carries it), and the name that is UTF-8 for "café".
  const char16_t* names[] = {u"Anna's.jpg", u"x' OR '1'='1", u"a\"b;--", u"'); drop table T;--",
                             u"\u00dcber \u2603.jpg", u"caf\xDCE9.jpg", u"caf\u00E9.jpg"};
  for (const char16_t* name : names) {
    IVdlSQCommand* cmd = nullptr;
    ASSERT_EQ(c_->CreateCommand(&cmd), VDLSQ_OK);
    ASSERT_EQ(cmd->Prepare(u"insert into T (Name, Data) values (?, ?);"), VDLSQ_OK);
    EXPECT_EQ(cmd->BindText(0, name), VDLSQ_OK);
    EXPECT_EQ(cmd->BindBlob(1, "\x01\x00\x02", 3), VDLSQ_OK);
    // The statement has two placeholders, indexes 0 and 1, so index 2 is rejected; Run still
    // succeeds with the two earlier binds.
    EXPECT_EQ(cmd->BindText(2, u"no such marker"), VDLSQ_E_ARG);
    EXPECT_EQ(cmd->Run(), VDLSQ_OK);
    cmd->Release();
  }
  // Each name finds exactly its own row.
  for (const char16_t* name : names) {
    IVdlSQCommand* cmd = nullptr;
    ASSERT_EQ(c_->CreateCommand(&cmd), VDLSQ_OK);
    ASSERT_EQ(cmd->Prepare(u"SELECT count(*) as count, Data FROM T WHERE Name = ?;"), VDLSQ_OK);
    ASSERT_EQ(cmd->BindText(0, name), VDLSQ_OK);
    ASSERT_EQ(cmd->Run(), VDLSQ_OK);
    IVdlSQRecordSet* rows = nullptr;
    ASSERT_EQ(cmd->GetRecordSet(&rows), VDLSQ_OK);
    int32_t count = -1;
    // The column was named "count" in the query, so this lookup shows names match regardless of
    // case.
    EXPECT_EQ(rows->GetIntColumn(u"COUNT", &count), VDLSQ_OK);
    EXPECT_EQ(count, 1) << QelToUTF8(name);
    uint32_t size = 0;
    // A null buffer asks only for the size: 3 bytes here.
    EXPECT_EQ(rows->GetBlobColumn(u"Data", nullptr, &size), VDLSQ_OK);
    EXPECT_EQ(size, 3u);
    unsigned char two[2] = {};
    // Size goes in as the buffer's capacity and comes back as the bytes copied: 2 of the 3.
    size = 2;  // at most the buffer's size is copied
    EXPECT_EQ(rows->GetBlobColumn(u"Data", two, &size), VDLSQ_OK);
    EXPECT_EQ(size, 2u);
    EXPECT_EQ(two[0], 1);
    EXPECT_EQ(rows->GetIntColumn(u"Missing", &count), VDLSQ_E_NOCOLUMN);
    rows->Release();
    cmd->Release();
  }
  ASSERT_EQ(c_->Close(), VDLSQ_OK);
  EXPECT_EQ(c_->Close(), VDLSQ_OK);  // closing twice is fine

  testsql::Result r = testsql::Run(db_, "SELECT count(*), count(DISTINCT Name) FROM T;");
  ASSERT_TRUE(r.ok) << r.err;
  // Seven names give seven rows, all distinct, so no bound value merged rows or altered the
  // statement.
  EXPECT_EQ(r.out, "7|7\n");
  // Stored as the bytes of the names.
  r = testsql::Run(db_, "SELECT hex(Name) FROM T WHERE Name LIKE 'caf%' ORDER BY 1;");
  ASSERT_TRUE(r.ok) << r.err;
  EXPECT_EQ(r.out, "636166C3A92E6A7067\n636166E92E6A7067\n");
}

TEST_F(SqlComponent, StatusesTellWhatWentWrong) {
  EXPECT_EQ(c_->Execute(u"select 1;"), VDLSQ_E_ERROR);  // nothing open
  // 4096 bytes of text make a file that is not a database.
  testenv::WriteFile(db_, std::string(4096, 'x'));
  ASSERT_EQ(c_->Open(Path().c_str(), u"", u""), VDLSQ_OK);  // opening reads nothing yet
  IVdlSQRecordSet* rows = nullptr;
  // The bad file is only detected at the first query, which leaves the out pointer null.
  EXPECT_EQ(c_->Query(u"SELECT count(*) as count FROM sqlite_master;", &rows), VDLSQ_E_NOTADB);
  EXPECT_EQ(rows, nullptr);
  EXPECT_EQ(c_->Open(u"", u"", u""), VDLSQ_E_ARG);
  // A missing folder, unlike a bad file, already fails at Open.
  EXPECT_EQ(c_->Open(u"/no/such/folder/t.db", u"", u""), VDLSQ_E_CANTOPEN);

  ASSERT_EQ(c_->Open(QelFromUTF8((db_.parent_path() / "ok.db").string()).c_str(), u"", u""), VDLSQ_OK);
  // Only a negative status is required here, not a particular code.
  EXPECT_LT(c_->Execute(u"this is not sql"), 0);
  ASSERT_EQ(c_->Query(u"SELECT 1 as one WHERE 0;", &rows), VDLSQ_OK);
  int32_t v = 0;
  // WHERE 0 yields no rows, so reading a column reports no row instead of a value.
  EXPECT_EQ(rows->GetIntColumn(u"one", &v), VDLSQ_E_NOROW);
  rows->Release();
}
