// The modal message box, as the code below the window sees it.
//
// The code that has no window (timing core, registry writer) reports through
// this function. By default it writes the text as one line to standard error;
// the GUI layer installs a handler that shows a real message box, and tests
// install one that records the text.
#pragma once

#include <functional>
#include <string>

namespace tarvo::os {

using MessageHandler = std::function<void(const std::string& text)>;

// Show the text and return when the user has closed the box.
void ShowMessage(const std::string& text);

// Install a handler; returns the one that was in force. An empty handler
// restores the default (standard error).
MessageHandler SetMessageHandler(MessageHandler handler);

}  // namespace tarvo::os
