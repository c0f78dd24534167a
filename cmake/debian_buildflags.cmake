# Debian's compiler and linker flags (dpkg-buildflags, with every hardening
# feature: fortified C library calls, the stack protector, read-only
# relocations bound at start-up, position-independent executables) for an
# optimized Linux build, the one the packages are made from: hardening-check
# finds both programs clean (tests/packaging/deb_package_test.sh) but for
# control-flow protection, which no program built on Debian 12 has: its C
# library's start files lack the mark, so the linker drops it from every
# program (Debian 12's own curl is reported alike). The build
# type keeps its own -O and -g. Off for the sanitizers (their run-time checks
# and the fortified calls get in each other's way), for Debug builds (the
# fortified calls need optimization) and for Windows.
find_program(TARVO_DPKG_BUILDFLAGS_PROGRAM dpkg-buildflags)
set(tarvo_optimized_build OFF)
if(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
  set(tarvo_optimized_build ON)
endif()
if(NOT WIN32 AND NOT TARVO_SANITIZE AND tarvo_optimized_build AND TARVO_DPKG_BUILDFLAGS_PROGRAM)
  set(tarvo_debian_flags_default ON)
else()
  set(tarvo_debian_flags_default OFF)
endif()
option(TARVO_DEBIAN_BUILD_FLAGS "Compile and link with dpkg-buildflags' hardening flags" ${tarvo_debian_flags_default})

if(TARVO_DEBIAN_BUILD_FLAGS)
  # Run in the source folder: its -ffile-prefix-map makes the paths in the
  # debugging information relative to it, as in a Debian source package.
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all ${TARVO_DPKG_BUILDFLAGS_PROGRAM} --get ${kind}
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(FILTER flags EXCLUDE REGEX "^-(O[0-9s]?|g)$")
    set(tarvo_${kind} ${flags})
  endforeach()
  add_compile_options(${tarvo_CPPFLAGS} ${tarvo_CXXFLAGS})
  add_link_options(${tarvo_LDFLAGS})
  list(JOIN tarvo_CPPFLAGS " " cppflags)
  list(JOIN tarvo_CXXFLAGS " " cxxflags)
  list(JOIN tarvo_LDFLAGS " " ldflags)
  message(STATUS "Debian build flags: ${cppflags} ${cxxflags}; linker: ${ldflags}")
endif()
