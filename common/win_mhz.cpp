#include "common/win_mhz.h"

#include "platform/os/registry.h"
#include "platform/os/show_message.h"

namespace tarvo {

bool SetWinMHz(std::int32_t mhz) {
  try {
    os::Registry registry;
    registry.SetRootKey(os::RootKey::LocalMachine);
    // The result of the open is not tested: when it failed, the write raises.
    registry.OpenKey("HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", true);
    registry.WriteInteger("~Mhz", mhz);
    registry.CloseKey();
    return true;
  } catch (...) {
    os::ShowMessage("SetWinMHz: Failed to set ~MHz!");
    return false;
  }
}

}  // namespace tarvo
