#include "app/console.h"

namespace tarvo::app {

// A Linux program always has the standard streams that it was started with.
void UseCallersConsole() {}

bool IsSystemHelpRequest(const std::string& /*argument*/) { return false; }

void UseConsoleText() {}

}  // namespace tarvo::app
