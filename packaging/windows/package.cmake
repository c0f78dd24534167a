# The Windows package, from the build folder of the windows preset:
#   cpack -G ZIP    tarvo-cpu-speed-VERSION-win64.zip, a folder to unpack anywhere
#   cpack -G NSIS   tarvo-cpu-speed-VERSION-win64.exe, an installer made by NSIS
#                   (Debian's nsis), 64-bit, with an uninstaller, a Start menu
#                   entry for the program and an entry under Programs and Features
# Both hold:
#   CPUSpeed.exe    the program, when the build has its target (it needs a
#                   window backend); it is one static executable, nothing else
#                   is needed beside it
#   cpuspeed-monitor.exe  the same measurement without a window, a console program
#   README.md       what the program does and how to use it
#   COPYING.txt     the GNU General Public License, version 3 (the program's licence)
# Included after every target exists: the program is picked up by its target's name.

set(TARVO_WINDOWS_PROGRAM CPUSpeed CACHE STRING "The target of the program that the Windows package holds")
# For the package's test: the program's file name (- for none) and the other
# files of the package.
set(TARVO_WINDOWS_PACKAGE_PROGRAM -)
set(TARVO_WINDOWS_PACKAGE_FILES README.md)

if(TARGET ${TARVO_WINDOWS_PROGRAM})
  install(TARGETS ${TARVO_WINDOWS_PROGRAM} RUNTIME DESTINATION .)
  set(TARVO_WINDOWS_PACKAGE_PROGRAM $<TARGET_FILE_NAME:${TARVO_WINDOWS_PROGRAM}>)
  get_target_property(program_name ${TARVO_WINDOWS_PROGRAM} OUTPUT_NAME)
  if(NOT program_name)
    set(program_name ${TARVO_WINDOWS_PROGRAM})
  endif()
  # A Start menu entry "TARVO CPU Speed" for the program, and the program's
  # icon (its own resource) beside it under Programs and Features.
  set(CPACK_PACKAGE_EXECUTABLES ${program_name} "TARVO CPU Speed")
  set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
  set(CPACK_NSIS_INSTALLED_ICON_NAME ${program_name}${CMAKE_EXECUTABLE_SUFFIX})
else()
  message(STATUS "The Windows package holds no program: this build has no target ${TARVO_WINDOWS_PROGRAM}")
endif()
# The headless program, a console program of its own (--measure, --monitor).
if(TARGET cpuspeed-monitor)
  install(TARGETS cpuspeed-monitor RUNTIME DESTINATION .)
  list(APPEND TARVO_WINDOWS_PACKAGE_FILES $<TARGET_FILE_NAME:cpuspeed-monitor>)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)

# The licence text as the build machine's system has it (Debian: base-files).
set(TARVO_GPL_TEXT /usr/share/common-licenses/GPL-3 CACHE FILEPATH "The text of the GNU GPL version 3")
if(EXISTS ${TARVO_GPL_TEXT})
  configure_file(${TARVO_GPL_TEXT} ${CMAKE_CURRENT_BINARY_DIR}/COPYING.txt COPYONLY)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/COPYING.txt DESTINATION .)
  list(APPEND TARVO_WINDOWS_PACKAGE_FILES COPYING.txt)
  # The installer's licence page.
  set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_BINARY_DIR}/COPYING.txt)
endif()

set(CPACK_GENERATOR ZIP NSIS)
set(CPACK_PACKAGE_NAME "TARVO CPU Speed")
set(CPACK_PACKAGE_VENDOR "The TARVO CPU Speed developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "measure and chart the processor's clock speed")
set(CPACK_PACKAGE_FILE_NAME tarvo-cpu-speed-${PROJECT_VERSION}-win64)
set(CPACK_PACKAGE_INSTALL_DIRECTORY "TARVO CPU Speed")
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY "TARVO CPU Speed")
set(CPACK_STRIP_FILES ON)
# Settings of one generator only (the ZIP's top folder).
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack_generator.cmake)

set(CPACK_NSIS_PACKAGE_NAME "TARVO CPU Speed")
set(CPACK_NSIS_DISPLAY_NAME "TARVO CPU Speed ${PROJECT_VERSION}")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_URL_INFO_ABOUT https://github.com/tarvo/CPUSpeed)
# A 64-bit installer, like the program: it runs where the program runs.
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
find_program(TARVO_MAKENSIS makensis)
if(TARVO_MAKENSIS)
  set(CPACK_NSIS_EXECUTABLE ${TARVO_MAKENSIS})
endif()

include(CPack)
