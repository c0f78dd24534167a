# The Windows build (MinGW-w64, see mingw-w64-x86_64.cmake).

# Windows 7 and later: the API level of the calls the platform layer makes.
add_compile_definitions(_WIN32_WINNT=0x0601 WINVER=0x0601 WIN32_LEAN_AND_MEAN NOMINMAX)

# Cross-built programs run under Wine (64-bit), in a prefix of the build tree
# that the first run makes; ctest and test discovery go through it.
if(CMAKE_CROSSCOMPILING)
  find_program(TARVO_WINE64 NAMES wine64 PATHS /usr/lib/wine /usr/lib64/wine NO_CMAKE_FIND_ROOT_PATH)
  find_program(TARVO_WINESERVER NAMES wineserver PATHS /usr/lib/wine /usr/lib64/wine NO_CMAKE_FIND_ROOT_PATH)
  if(TARVO_WINE64 AND TARVO_WINESERVER)
    set(TARVO_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/cmake/run-under-wine.sh ${TARVO_WINE64}
                                      ${TARVO_WINESERVER} ${TARVO_WINE_PREFIX})
  else()
    message(WARNING "wine64 not found: the Windows tests can be built but not run here")
  endif()
endif()
