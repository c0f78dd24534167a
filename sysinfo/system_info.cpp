/*
 * Fills the operating system's description during construction, through one pass of registry reads
 * inside a single try block.
 */
#include "sysinfo/system_info.h"

#include "platform/os/registry.h"

namespace tarvo {

TOS_Info::TOS_Info() { ReadOSInfo(); }

void TOS_Info::ReadOSInfo() {
  os::Registry registry;
  try {
    registry.SetRootKey(os::RootKey::LocalMachine);
    // Whether the key opened is not tested: reads from an unopened key give "".
    registry.OpenKeyReadOnly("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion");
    OSName = registry.ReadString("ProductName");
    Version = registry.ReadString("CurrentVersion");
    Build = registry.ReadString("CurrentBuildNumber");
    RegisteredOwner = registry.ReadString("RegisteredOwner");
    RegisteredOrganization = registry.ReadString("RegisteredOrganization");
    registry.CloseKey();
  } catch (...) {
    // All five are set again because a throw midway, say at Build, would leave OSName and Version
    // holding registry text.
    OSName = "Pre-WinXP";
    Version = "UNKNOWN";
    Build = "UNKNOWN";
    RegisteredOwner = "UNKNOWN";
    RegisteredOrganization = "UNKNOWN";
  }
}

}  // namespace tarvo
