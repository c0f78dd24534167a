#include "app/console.h"

namespace tarvo::app {

// A Linux program always has the standard streams that it was started with.
void UseCallersConsole() {}

}  // namespace tarvo::app
