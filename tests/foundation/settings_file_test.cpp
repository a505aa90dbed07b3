// Tests of the settings file: whole-record load and save of <base>.CAL.
#include "core/settings_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/posix_files.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using test_support::FileSizeLimit;
using test_support::MakeFifo;
using test_support::ReadBytes;
using test_support::ScratchDir;
using test_support::WriteBytes;

// A small record shaped like the drivers' ones, with padding at 133..135.
struct TestRecord {
  PortSettings port;          //   0
  char16_t serialNumber[50];  //  32
  std::uint8_t flag;          // 132, then 3 bytes of padding
  std::int32_t count;         // 136
};
// These asserts pin the layout the tests depend on: 132 + 1 byte of flag + 3 bytes of padding puts
// count at 136, so the byte-for-byte comparisons also cover padding.
static_assert(sizeof(TestRecord) == 140);
static_assert(offsetof(TestRecord, count) == 136);

// Every byte, padding included, set to a position-dependent pattern.
TestRecord Patterned(std::uint8_t seed) {
  TestRecord record;
  auto* bytes = reinterpret_cast<std::uint8_t*>(&record);
  // Writing through a byte pointer sets the padding too, which member-wise initialisation would
  // leave unspecified. With seed 3, byte 0 is 3, byte 1 is 10, and byte 40 is (3 + 280) mod 256 =
  // 27.
  for (std::size_t i = 0; i < sizeof record; ++i)
    bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
  return record;
}

// Copies the whole object, padding included, so EXPECT_EQ compares raw storage.
std::string Bytes(const TestRecord& record) {
  return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

// Builds the path from UTF-16, so base names with non-ASCII letters reach the file system as
// characters.
fs::path FileOf(std::u16string_view base) {
  return fs::path(std::u16string(base) + u".CAL");
}

class SettingsFileTest : public testing::Test {
 protected:
  ScratchDir dir_;
};

TEST_F(SettingsFileTest, SavedRecordLoadsBackByteForByteIncludingPadding) {
  const TestRecord saved = Patterned(3);
  ASSERT_TRUE(SaveToFile(saved, u"TVK"));
  // The file is exactly sizeof(TestRecord) bytes of the record, with no header.
  EXPECT_EQ(ReadBytes("TVK.CAL"), Bytes(saved));

  TestRecord loaded;
  // Zeroing first means that a load which copied nothing would fail the comparison.
  std::memset(&loaded, 0, sizeof loaded);
  ASSERT_TRUE(LoadFromFile(loaded, u"TVK"));
  EXPECT_EQ(Bytes(loaded), Bytes(saved));
}

TEST_F(SettingsFileTest, ShortFileReplacesOnlyTheStartOfTheRecord) {
  // A 10-byte file changes only bytes 0..9; bytes 10..139 keep their Patterned(1) values, so a
  // short file still loads successfully.
  WriteBytes("Vantrel.CAL", std::string(10, '\x55'));
  TestRecord record = Patterned(1);
  const std::string before = Bytes(record);
  ASSERT_TRUE(LoadFromFile(record, u"Vantrel"));
  EXPECT_EQ(Bytes(record), std::string(10, '\x55') + before.substr(10));
}

TEST_F(SettingsFileTest, LongerFileLoadsTheRecordAndIgnoresTheTail) {
  const TestRecord stored = Patterned(9);
  // 140 record bytes followed by 60 extra bytes; only the first 140 reach the record.
  WriteBytes("Vantrel.CAL", Bytes(stored) + std::string(60, '\xEE'));
  TestRecord record = Patterned(1);
  ASSERT_TRUE(LoadFromFile(record, u"Vantrel"));
  EXPECT_EQ(Bytes(record), Bytes(stored));
}

TEST_F(SettingsFileTest, SavingOverALongerFileKeepsItsTail) {
  WriteBytes("TVK.CAL", std::string(200, '\xEE'));
  const TestRecord record = Patterned(4);
  ASSERT_TRUE(SaveToFile(record, u"TVK"));
  // A 200-byte file: the first 140 bytes are replaced and the last 60 survive, so the file stays
  // 200 bytes long.
  EXPECT_EQ(ReadBytes("TVK.CAL"), Bytes(record) + std::string(60, '\xEE'));
}

TEST_F(SettingsFileTest, SavingOverAShorterFileReplacesItWhole) {
  WriteBytes("TVK.CAL", "old");
  const TestRecord record = Patterned(6);
  ASSERT_TRUE(SaveToFile(record, u"TVK"));
  // The 3-byte file becomes exactly 140 bytes, and nothing of "old" remains.
  EXPECT_EQ(ReadBytes("TVK.CAL"), Bytes(record));
}

TEST_F(SettingsFileTest, MissingFileFailsAndLeavesTheRecord) {
  TestRecord record = Patterned(2);
  EXPECT_FALSE(LoadFromFile(record, u"TVK"));
  // A failed load leaves the record exactly as it was rather than clearing it.
  EXPECT_EQ(Bytes(record), Bytes(Patterned(2)));
  EXPECT_FALSE(fs::exists("TVK.CAL"));  // loading never creates the file
}

TEST_F(SettingsFileTest, RecordWithEmptyPortNameLoadsButStaysNotConfigured) {
  TestRecord stored = Patterned(5);
  std::memset(stored.port.portName, 0, sizeof stored.port.portName);
  WriteBytes("TVK.CAL", Bytes(stored));

  TestRecord record{};
  ASSERT_TRUE(LoadFromFile(record, u"TVK"));
  // In these cases, a zero first unit of the port name means not configured, and setting just that
  // first unit is enough to make the record count as configured.
  EXPECT_FALSE(IsConfigured(record));

  record.port.portName[0] = u'C';
  EXPECT_TRUE(IsConfigured(record));
}

TEST_F(SettingsFileTest, ReadOnlyFileLoadsButIsNotReplaced) {
  const std::string content = Bytes(Patterned(8));
  WriteBytes("TVK.CAL", content);
  fs::permissions("TVK.CAL",
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  TestRecord record = Patterned(1);
  EXPECT_TRUE(LoadFromFile(record, u"TVK"));
  EXPECT_EQ(Bytes(record), content);
  // If the file still opens for writing, this account bypasses permissions and the save half
  // cannot be tested. The load half above has already run by then.
  if (std::fstream("TVK.CAL", std::ios::in | std::ios::out).is_open()) {
    GTEST_SKIP() << "this account may write read-only files (running as root?)";
  }
  std::u16string reason;
  // The optional third argument receives a text saying why the save failed.
  EXPECT_FALSE(SaveToFile(Patterned(1), u"TVK", &reason));
  EXPECT_FALSE(reason.empty());
  EXPECT_EQ(ReadBytes("TVK.CAL"), content);
}

TEST_F(SettingsFileTest, NameTakenByAFolderNeitherLoadsNorSaves) {
  // A folder under the file's name makes both calls fail and leaves the record unchanged.
  fs::create_directory("TVK.CAL");
  TestRecord record = Patterned(1);
  EXPECT_FALSE(LoadFromFile(record, u"TVK"));
  EXPECT_FALSE(SaveToFile(record, u"TVK"));
  EXPECT_EQ(Bytes(record), Bytes(Patterned(1)));
}

TEST_F(SettingsFileTest, BaseNamesWithBlanksAndNonAsciiLetters) {
  for (std::u16string_view base : {std::u16string_view(u"Lumo-Vane 3300"),
                                   std::u16string_view(u"Pr\u00fcfger\u00e4t \u5149")}) {
    const TestRecord saved = Patterned(7);
    ASSERT_TRUE(SaveToFile(saved, base));
    EXPECT_TRUE(fs::is_regular_file(FileOf(base)));
    TestRecord loaded{};
    ASSERT_TRUE(LoadFromFile(loaded, base));
    EXPECT_EQ(Bytes(loaded), Bytes(saved));
  }
}

TEST_F(SettingsFileTest, SaveReplacesTheFileAndLeavesNoTemporaryFile) {
  WriteBytes("TVK.CAL", Bytes(Patterned(8)));
  ASSERT_TRUE(SaveToFile(Patterned(2), u"TVK"));
  EXPECT_EQ(ReadBytes("TVK.CAL"), Bytes(Patterned(2)));
  // The save writes through "TVK.CAL.new" beside the target, and that file must be gone after a
  // success.
  EXPECT_FALSE(fs::exists("TVK.CAL.new"));
}

TEST_F(SettingsFileTest, SaveThatCannotWriteItsNewFileKeepsTheOldOne) {
  const std::string content = Bytes(Patterned(8));
  WriteBytes("TVK.CAL", content);
  fs::create_directory("TVK.CAL.new");  // the new file cannot be made
  std::u16string reason;
  EXPECT_FALSE(SaveToFile(Patterned(2), u"TVK", &reason));
  EXPECT_FALSE(reason.empty());
  // The old file keeps its content when the temporary file cannot be created.
  EXPECT_EQ(ReadBytes("TVK.CAL"), content);
}

// POSIX systems only from here: device files, FIFOs, links and file-size limits.
bool IsPosix() { return fs::path::preferred_separator == '/'; }

// A full disk, made by a file-size limit below the record's size.
TEST_F(SettingsFileTest, FullDiskLeavesTheOldFileWhole) {
  if (!IsPosix()) GTEST_SKIP() << "needs POSIX file-size limits";
  const std::string content = Bytes(Patterned(8));
  WriteBytes("TVK.CAL", content);
  std::u16string reason;
  bool saved = true;
  {
    // The braces end the limit before the checks read the file. At 100 bytes, below the record's
    // 140, writing the new file fails part way through.
    FileSizeLimit limit(100);
    saved = SaveToFile(Patterned(2), u"TVK", &reason);
  }
  EXPECT_FALSE(saved);
  EXPECT_FALSE(reason.empty());
  EXPECT_EQ(ReadBytes("TVK.CAL"), content);
  // The partly written temporary file is removed as well.
  EXPECT_FALSE(fs::exists("TVK.CAL.new"));
}

TEST_F(SettingsFileTest, FifoOrDeviceOfThatNameIsRefusedWithoutBlocking) {
  if (!IsPosix() || !fs::exists("/dev/zero")) GTEST_SKIP() << "needs FIFOs and /dev/zero";
  // A FIFO and a link to a character device sit under the expected names. Opening the FIFO for
  // reading would wait for a writer, so the test finishes only if both calls refuse before
  // blocking.
  ASSERT_EQ(MakeFifo("TVK.CAL"), 0);
  std::error_code error;
  fs::create_symlink("/dev/zero", "ZERO.CAL", error);
  ASSERT_FALSE(error) << error.message();
  for (std::u16string_view base : {std::u16string_view(u"TVK"), std::u16string_view(u"ZERO")}) {
    TestRecord record = Patterned(1);
    EXPECT_FALSE(LoadFromFile(record, base));
    EXPECT_EQ(Bytes(record), Bytes(Patterned(1)));
    std::u16string reason;
    EXPECT_FALSE(SaveToFile(record, base, &reason));
    // The exact reason text that is given for anything other than a regular file.
    EXPECT_EQ(reason, u"it is not a plain file");
  }
  // The FIFO is still there and was not replaced by a saved regular file.
  EXPECT_EQ(fs::status("TVK.CAL").type(), fs::file_type::fifo);
}

TEST_F(SettingsFileTest, SaveThroughALinkReplacesTheFileItNames) {
  if (!IsPosix()) GTEST_SKIP() << "needs symbolic links";
  fs::create_directory("shared");
  WriteBytes("shared/TVK.CAL", Bytes(Patterned(8)));
  fs::create_symlink("shared/TVK.CAL", "TVK.CAL");
  ASSERT_TRUE(SaveToFile(Patterned(2), u"TVK"));
  // The link itself stays a link, while the file it names receives the new bytes.
  EXPECT_TRUE(fs::is_symlink("TVK.CAL"));
  EXPECT_EQ(ReadBytes("shared/TVK.CAL"), Bytes(Patterned(2)));
}

TEST_F(SettingsFileTest, ReadErrorAfterOpeningReportsFailureAndLeavesTheRecord) {
  std::error_code error;
  if (!IsPosix() || !fs::exists("/proc/self/mem")) {
    GTEST_SKIP() << "needs /proc/self/mem";
  }
  // Reading a process's memory at address 0 fails with an I/O error.
  fs::create_symlink("/proc/self/mem", "MEM.CAL", error);
  ASSERT_FALSE(error) << error.message();
  TestRecord record = Patterned(1);
  // Opening succeeds but reading fails, and the load reports failure without changing any byte of
  // the record.
  EXPECT_FALSE(LoadFromFile(record, u"MEM"));
  EXPECT_EQ(Bytes(record), Bytes(Patterned(1)));
}

}  // namespace
