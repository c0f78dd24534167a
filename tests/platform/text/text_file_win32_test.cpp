// A folder in place of the file, with the reason that the C library of
// Windows gives for it.
#include <gtest/gtest.h>

#include <string>

#include "platform/text/exception.h"
#include "platform/text/text_file.h"
#include "tests/platform/os/os_test_support.h"
#include "text_test_support.h"

namespace tarvo::text {
namespace {

TEST(TextFileWriterFolderTest, AFolderCannotBeCreatedAsAFile) {
  const tarvo::testing::TempFolder folder;
  TextFileWriter writer;
  EXPECT_EQ(testing::MessageOf<Exception>([&] { writer.Open(folder.Path()); }),
            "Cannot create file \"" + folder.Path() + "\": Permission denied");
  EXPECT_FALSE(writer.IsOpen());
}

}  // namespace
}  // namespace tarvo::text
