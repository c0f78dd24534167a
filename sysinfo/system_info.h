// Descriptions of the machine for the system log file.
//
// Plain classes: the component base class of the original class library has no
// counterpart here, and nothing of it (owner, streaming, notification) is used.
// Both are created, read once and dropped by the log writer.
#pragma once

#include <cstdint>
#include <string>

namespace tarvo {

// The processor as the log file describes it. Nothing fills it: its fields keep
// their initial values for their whole life, so the log always shows them
// empty and 0.
class THardwareInfo {
 public:
  THardwareInfo() = default;

  std::string CpuName;
  std::string VendorId;
  std::string CoreId;
  std::int32_t WindowsMHz = 0;
};

// The operating system, read from the registry (HKEY_LOCAL_MACHINE
// "SOFTWARE\Microsoft\Windows NT\CurrentVersion") when constructed. A missing
// key or value leaves its fields empty; a value that is not text, or any other
// failure while reading, gives "Pre-WinXP" and four times "UNKNOWN" instead.
// The constructor never raises for registry problems.
class TOS_Info {
 public:
  TOS_Info();

  // Fills the five fields from the registry; called by the constructor.
  void ReadOSInfo();

  std::string OSName;                  // "ProductName"
  std::string Version;                 // "CurrentVersion"
  std::string Build;                   // "CurrentBuildNumber"
  std::string RegisteredOwner;         // "RegisteredOwner"
  std::string RegisteredOrganization;  // "RegisteredOrganization"
};

}  // namespace tarvo
