// The registry on Linux: a persistent store of keys and typed values behind
// `Registry` (registry.h).
//
// The store is a folder of text files in the "Windows Registry Editor Version
// 5.00" layout, one file per root key (HKEY_LOCAL_MACHINE.reg,
// HKEY_CURRENT_USER.reg):
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_LOCAL_MACHINE\HARDWARE\DESCRIPTION\System\CentralProcessor\0]
//   "~Mhz"=dword:000004b0
//   "Name"="text, with \"quotes\" and \\ backslashes"
//   "Path"=hex(2):25,54,45,4d,50,25,00
//   "Blob"=hex:01,02,03
//   @="the key's default value"
//
//   [-HKEY_LOCAL_MACHINE\SOFTWARE\Gone]
//
// Value forms: "text" is REG_SZ; dword:<8 hex digits> is REG_DWORD; hex: is
// REG_BINARY; hex(<type in hex>): is any type, with the bytes that a single-byte
// (ANSI) program reads, which for the text types is the text and its closing
// NUL (not UTF-16 as regedit writes them). Long hex lists continue on the next
// line after a trailing backslash. Lines starting with ";" are comments. Key
// paths and value names compare without regard to ASCII letter case. A key
// exists when a section names it or a key below it. A "[-path]" section marks
// the key as absent (see the operating-system key below); it is what
// `DeleteKey` leaves behind.
//
// The folder is the one named by the environment variable TARVO_REGISTRY, or
// else the system folder /var/lib/tarvo-cpu-speed/registry, which only root may
// write (as only an administrator may write HKEY_LOCAL_MACHINE). Reading takes
// no lock: files are only ever replaced whole. Every write locks the folder
// (flock on its "registry.lock"), reads the file again, changes it, writes a
// temporary file in the same folder, flushes it to disk and renames it over
// the old one, so two processes writing at once both get their values in and
// a crash leaves the old file or the new one, never a mixture. A store file
// that cannot be parsed is never written over: the write fails and the file
// keeps its bytes.
//
// Only a regular file of at most 64 MiB is read as a store file; anything else
// in its place (a FIFO, a device, a link to one, a larger file) is a store
// that cannot be read, like a damaged one, and nothing waits on it. The lock
// file is never followed through a link: anything but a regular file in its
// place fails the write with a message that names it. A writer that ends in
// the middle of a write (killed, over its file size limit) leaves its
// temporary file ("HKEY_LOCAL_MACHINE.reg." and six letters or digits); the
// next writer that holds the lock removes it. Reading and writing take time
// in proportion to the size of the file (registry_file.h).
//
// The operating-system key, "SOFTWARE\Microsoft\Windows NT\CurrentVersion"
// under HKEY_LOCAL_MACHINE, is answered from the running system while the
// store holds no section for it (and no "[-...]" mark on it or a key above it):
//   "ProductName"        PRETTY_NAME of /etc/os-release (or /usr/lib/os-release),
//                        else the kernel name from uname ("Linux")
//   "CurrentVersion"     the kernel release from uname, e.g. "6.1.0-18-amd64"
//   "CurrentBuildNumber" the kernel version from uname, e.g. "#1 SMP ... (2024-02-01)"
//   "RegisteredOwner"    the login name of the user running the program
//   "RegisteredOrganization" is not given (it reads as empty text).
// All five are REG_SZ. Once the store holds a section for the key, the store
// alone answers for it. A test that needs the key missing marks it absent
// with `DeleteKey`.
#pragma once

#include <string>

#include "platform/os/registry.h"

namespace tarvo::os {

// The store folder in force: TARVO_REGISTRY when set and not empty, else
// `SystemRegistryFolder()`.
std::string RegistryFolder();
std::string SystemRegistryFolder();  // "/var/lib/tarvo-cpu-speed/registry"
// The file that holds a root key, e.g. "<folder>/HKEY_LOCAL_MACHINE.reg".
std::string RegistryFile(RootKey root);

}  // namespace tarvo::os
