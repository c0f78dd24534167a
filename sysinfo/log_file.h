// The system log file: an optional header, the date and time and a description
// of the machine.
#pragma once

#include <string>

#include "platform/os/hardware_source.h"

namespace tarvo {

// The file name that CreateLogFile uses for `file_name`:
//   empty -> "LOG_FILE_" + app_title + "_" + FloatToStr(clock.Now()) + ".txt";
//   no "." anywhere (a "." in a folder part counts) -> file_name + ".txt";
//   otherwise file_name unchanged.
// Reads the clock only for an empty name.
std::string LogFileName(const std::string& file_name, os::HardwareSource& clock,
                        const std::string& app_title);

// Writes the system log file (CR LF line ends, no byte-order mark), creating
// or replacing it, relative to the current folder unless the name holds a path:
//   header_text, as one line, and an empty line   (only when header_text is not empty)
//   Date: <DateToStr(Now())>, Time: <TimeToStr(Now())>   (two clock readings, date first)
//   CPU Name: / Vendor ID: / Core ID: / Windows MHz: 0   (THardwareInfo)
//   OS Name: / Version: / Build: / Registered Owner: / Registered Organization:   (TOS_Info)
// Dates and times follow text::CurrentFormatSettings(). Exceptions while the
// description is produced are swallowed (the lines before stay).
//
// Never raises and shows no message. Returns false when the file could not be
// created or not every line could be written, true otherwise; `failure`, when
// given, then receives what went wrong first, with the file's name and the
// system's reason (e.g. Cannot create file "x.txt": No such file or
// directory). (Where the caller has nobody to see a silent failure, this lets
// it report one.)
bool CreateLogFile(const std::string& header_text, const std::string& file_name,
                   os::HardwareSource& clock = os::RealSource(),
                   const std::string& app_title = "TARVO CPU Speed", std::string* failure = nullptr);

}  // namespace tarvo
