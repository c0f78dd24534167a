#include "platform/os/show_message.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace tarvo::os {

namespace {

void WriteToStandardError(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

std::mutex& HandlerMutex() {
  static std::mutex mutex;
  return mutex;
}

MessageHandler& CurrentHandler() {
  static MessageHandler handler = WriteToStandardError;
  return handler;
}

}  // namespace

void ShowMessage(const std::string& text) {
  MessageHandler handler;
  {
    std::lock_guard lock(HandlerMutex());
    handler = CurrentHandler();
  }
  // Called outside the lock: a handler may run a modal loop that shows another message.
  handler(text);
}

MessageHandler SetMessageHandler(MessageHandler handler) {
  if (!handler) handler = WriteToStandardError;
  std::lock_guard lock(HandlerMutex());
  return std::exchange(CurrentHandler(), std::move(handler));
}

}  // namespace tarvo::os
