#include "common/launcher.h"

#include "platform/os/process.h"
#include "platform/text/exception.h"

namespace tarvo {

void ExecuteAndWait(const std::string& command_line, std::uint16_t show_window) {
  const std::uint32_t error = os::StartProgramAndWait(command_line, show_window);
  if (error != 0) {
    // Plain concatenation: the command line may hold a "%" of its own.
    throw Exception("Error starting program " + command_line + ".Error Code " + std::to_string(error));
  }
}

}  // namespace tarvo
