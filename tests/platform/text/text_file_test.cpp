// TextFileWriter: the bytes it writes and the failures it reports.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/text/exception.h"
#include "platform/text/text_file.h"
#include "text_test_support.h"

namespace tarvo::text {
namespace {

namespace fs = std::filesystem;
using testing::MessageOf;

// Gives each test an empty folder of its own, so that the tests can use fixed file names and check
// what is on the disk afterwards.
class TextFileWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Test name and process id together keep tests apart that run at the same time in several
    // processes.
    dir_ = fs::path(::testing::TempDir()) /
           ("text_file_" + std::string(info->name()) + "_" + std::to_string(::getpid()));
    // Process ids come round again, so a folder left by an aborted run may still be there.
    // remove_all accepts a missing folder.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  // The writers are locals of the test body and thus already destroyed, with their files closed,
  // when this runs.
  void TearDown() override { fs::remove_all(dir_); }

  // Binary mode keeps CR LF as two bytes. A file that cannot be opened reads as an empty string,
  // so an empty result does not prove that the file exists.
  static std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  fs::path dir_;
};

TEST_F(TextFileWriterTest, EndsEveryLineWithCrLfAndWritesNoByteOrderMark) {
  const std::string path = (dir_ / "out.txt").string();
  TextFileWriter writer;
  writer.Open(path);
  EXPECT_TRUE(writer.IsOpen());
  EXPECT_EQ(writer.Path(), path);
  writer.WriteLine("Sample    Clock");
  writer.WriteLine();
  writer.WriteLine("     0\t      1,200.00");
  writer.WriteLine("header line 1\r\nheader line 2");  // CR LF inside the text stays as it is
  // Bytes above 127 pass through unchanged; in the file they are still E4 and F6, not UTF-8
  // sequences.
  writer.WriteLine("\xE4\xF6 ANSI");
  // Lines may wait in the writer's buffer, so the file is complete only after Close.
  writer.Close();
  EXPECT_FALSE(writer.IsOpen());
  EXPECT_EQ(
      ReadBytes(path),
      "Sample    Clock\r\n\r\n     0\t      1,200.00\r\nheader line 1\r\nheader line 2\r\n\xE4\xF6 ANSI\r\n");
}

TEST_F(TextFileWriterTest, ReplacesAnExistingFile) {
  const fs::path path = dir_ / "replace.txt";
  // The temporary stream is destroyed at the end of this statement, so the old content is on the
  // disk before the writer opens the file. It is longer than the new one, so a file that was not
  // truncated would show a leftover tail.
  std::ofstream(path, std::ios::binary) << "an older and much longer content\r\nsecond line\r\n";
  TextFileWriter writer;
  writer.Open(path.string());
  writer.WriteLine("new");
  writer.Close();
  EXPECT_EQ(ReadBytes(path), "new\r\n");
}

TEST_F(TextFileWriterTest, AFileWithoutLinesIsEmpty) {
  const fs::path path = dir_ / "empty.txt";
  TextFileWriter writer;
  writer.Open(path.string());
  writer.Close();
  // Opening alone must create the file, even when no line follows.
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(fs::file_size(path), 0u);
}

TEST_F(TextFileWriterTest, TheDestructorClosesAndKeepsTheLines) {
  const fs::path path = dir_ / "dtor.txt";
  {
    // The inner scope ends the writer's life before the file is read.
    TextFileWriter writer;
    writer.Open(path.string());
    writer.WriteLine("kept");
  }
  EXPECT_EQ(ReadBytes(path), "kept\r\n");
}

TEST_F(TextFileWriterTest, OpeningAgainClosesTheFirstFile) {
  const fs::path first = dir_ / "first.txt";
  const fs::path second = dir_ / "second.txt";
  TextFileWriter writer;
  writer.Open(first.string());
  writer.WriteLine("one");
  // No Close in between: Open itself has to flush "one" to the first file before it switches.
  writer.Open(second.string());
  writer.WriteLine("two");
  writer.Close();
  EXPECT_EQ(ReadBytes(first), "one\r\n");
  EXPECT_EQ(ReadBytes(second), "two\r\n");
}

TEST_F(TextFileWriterTest, AFileThatCannotBeCreatedIsReportedWithNameAndReason) {
  struct Case {
    std::string path;
    std::string reason;
  };
  const Case cases[] = {
      {(dir_ / "no such folder" / "x.txt").string(), "No such file or directory"},
      {"", "No such file or directory"},
      // A folder: text_file_<system>_test.cpp.
  };
  for (const Case& c : cases) {
    TextFileWriter writer;
    EXPECT_EQ(MessageOf<Exception>([&] { writer.Open(c.path); }),
              "Cannot create file \"" + c.path + "\": " + c.reason);
    EXPECT_FALSE(writer.IsOpen());
    // Open reports the missing folder and does not create it.
    EXPECT_FALSE(fs::exists(dir_ / "no such folder"));
  }
}

TEST_F(TextFileWriterTest, WritingToAClosedWriterIsReported) {
  TextFileWriter writer;
  // A writer that was never opened has an empty path, hence the empty quotes. The reason after the
  // colon is left open, so only the beginning is searched for.
  EXPECT_NE(MessageOf<Exception>([&] { writer.WriteLine("x"); }).find("Cannot write file \"\": "),
            std::string::npos);
  EXPECT_NO_THROW(writer.Close());  // closing a closed writer does nothing
}

// A full disk: the short line waits in the buffer and the failure shows at
// the latest when the file is closed; a long line fails while it is written.
TEST(TextFileWriterFullDiskTest, AFailedWriteIsReportedAtTheLatestByClose) {
  // On Linux this device can be opened like a file, but each write to it fails as if the disk were
  // full.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
  const std::string expected = "Cannot write file \"/dev/full\": No space left on device";

  TextFileWriter short_line;
  short_line.Open("/dev/full");
  // Both calls share one lambda because either of them may report the failure, depending on the
  // buffering.
  std::string message = MessageOf<Exception>([&] {
    short_line.WriteLine("1200");
    short_line.Close();
  });
  EXPECT_EQ(message, expected);
  // The failed Close still leaves the writer closed.
  EXPECT_FALSE(short_line.IsOpen());
  EXPECT_NO_THROW(short_line.Close());  // reported once, not again

  TextFileWriter long_line;
  long_line.Open("/dev/full");
  // 1 << 20 is 1,048,576 characters, meant to exceed the buffer, so WriteLine has to write to the
  // device and throws without waiting for Close.
  message = MessageOf<Exception>([&] { long_line.WriteLine(std::string(1 << 20, 'x')); });
  EXPECT_EQ(message, expected);
  // No Close was called: the failed write has closed the file itself.
  EXPECT_FALSE(long_line.IsOpen());
}

}  // namespace
}  // namespace tarvo::text
