/*
 * Checks that ShowMessage hands its text to the handler in place, which by default writes it and a
 * line break to standard error. SetMessageHandler installs a handler and returns the one it
 * replaced. The handlers here capture locals by reference, so each test must put the default back
 * before it ends, or a later message would reach a dead variable.
 */
#include "platform/os/show_message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvo::os {
namespace {

TEST(ShowMessageTest, DefaultHandlerWritesOneLineToStandardError) {
  ::testing::internal::CaptureStderr();
  ShowMessage("SetWinMHz: Failed to set ~MHz!");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "SetWinMHz: Failed to set ~MHz!\n");
}

TEST(ShowMessageTest, InstalledHandlerReceivesTheTextAndTheOldOneComesBack) {
  std::vector<std::string> shown;
  const MessageHandler previous =
      SetMessageHandler([&shown](const std::string& text) { shown.push_back(text); });
  ASSERT_TRUE(previous) << "the default handler is returned as a callable handler";

  ::testing::internal::CaptureStderr();
  ShowMessage("first");
  ShowMessage("");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "a handler replaces the default";
  EXPECT_EQ(shown, (std::vector<std::string>{"first", ""}));

  // The swap returns the test's own handler, which still appends to shown when called directly;
  // that is the third entry counted at the end.
  const MessageHandler mine = SetMessageHandler(previous);
  mine("through the returned handler");
  EXPECT_EQ(shown.back(), "through the returned handler");

  ::testing::internal::CaptureStderr();
  ShowMessage("back to default");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "back to default\n");
  EXPECT_EQ(shown.size(), 3u);
}

TEST(ShowMessageTest, EmptyHandlerRestoresTheDefault) {
  int calls = 0;
  SetMessageHandler([&calls](const std::string&) { ++calls; });
  SetMessageHandler({});
  ::testing::internal::CaptureStderr();
  ShowMessage("to stderr");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "to stderr\n");
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace tarvo::os
