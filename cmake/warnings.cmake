# Warnings for our own targets (not for Qt's generated code, which we do not own).
function(tarvo_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wconversion -Wno-sign-conversion
                                           -Wnon-virtual-dtor -Wold-style-cast -Woverloaded-virtual)
endfunction()

# tarvo_for_this_system(VAR): drops from the list VAR the files that belong to
# another system or toolkit: "*_win32.cpp", "*_win32_test.cpp" (and .h)
# outside Windows; "*_linux.cpp", "*_linux_test.cpp" and the Qt backend's
# "*_qt.cpp", "*_qt_test.cpp" (and .h) on Windows.
function(tarvo_for_this_system var)
  if(WIN32)
    set(other "linux|qt")
  else()
    set(other win32)
  endif()
  set(kept)
  foreach(file IN LISTS ${var})
    get_filename_component(name ${file} NAME)
    if(NOT name MATCHES "_(${other})(_test)?\\.(cpp|h)$")
      list(APPEND kept ${file})
    endif()
  endforeach()
  set(${var} ${kept} PARENT_SCOPE)
endfunction()

# tarvo_library(NAME alias-name DEPS ...): a library made of every .cpp in the
# calling folder (those of this system, see tarvo_for_this_system).
function(tarvo_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  tarvo_for_this_system(sources)
  add_library(tarvo_${name} STATIC ${sources})
  add_library(tarvo::${name} ALIAS tarvo_${name})
  target_include_directories(tarvo_${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(tarvo_${name} PUBLIC ${ARG_DEPS})
  tarvo_warnings(tarvo_${name})
endfunction()
