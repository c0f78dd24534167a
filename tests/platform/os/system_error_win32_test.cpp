/*
 * Checks that SystemErrorText gives the system's message without a line break, or "error " and the
 * decimal number when the system has no message.
 */
#include "platform/os/system_error_win32.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace tarvo::os {
namespace {

TEST(SystemErrorTextTest, IsTheSystemsTextWithoutItsLineBreak) {
  const std::string text = SystemErrorText(ERROR_ACCESS_DENIED);
  ASSERT_FALSE(text.empty());
  EXPECT_NE(text, "error 5");
  // The cast keeps bytes above 0x7F, as in localized messages, from comparing as negative.
  EXPECT_GT(static_cast<unsigned char>(text.back()), ' ') << text;
  EXPECT_EQ(text.find('\n'), std::string::npos) << text;
}

TEST(SystemErrorTextTest, AnErrorTheSystemHasNoTextForIsNamedByItsNumber) {
  EXPECT_EQ(SystemErrorText(0x2FFFFFFFu), "error 805306367");
}

}  // namespace
}  // namespace tarvo::os
