// The registry value in which the system records the first processor's clock.
#pragma once

#include <cstdint>

namespace tarvo {

// Writes `mhz` as the REG_DWORD "~Mhz" under HKEY_LOCAL_MACHINE
// "HARDWARE\DESCRIPTION\System\CentralProcessor\0", creating the key when it
// is missing. The 32-bit pattern is stored as it is (0 and negative values
// too). Never raises: any failure shows the message box
// "SetWinMHz: Failed to set ~MHz!" once and returns normally. Returns whether
// the value was written, for a caller that nobody may be watching.
bool SetWinMHz(std::int32_t mhz);

}  // namespace tarvo
