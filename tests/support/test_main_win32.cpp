// The main function of the Windows test programs.
//
// Standard output and error are switched to binary mode, so that the lists
// and reports that GoogleTest prints end their lines with LF alone, as test
// discovery reads them (text mode would write CR LF). A fault shows no dialog:
// the program ends and the test fails.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
  ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
