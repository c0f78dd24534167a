# Warnings for our own targets (not for Qt's generated code, which we do not own).
function(tarvo_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wconversion -Wno-sign-conversion
                                           -Wnon-virtual-dtor -Wold-style-cast -Woverloaded-virtual)
endfunction()

# tarvo_library(NAME alias-name DEPS ...): a library made of every .cpp in the calling folder.
function(tarvo_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(tarvo_${name} STATIC ${sources})
  add_library(tarvo::${name} ALIAS tarvo_${name})
  target_include_directories(tarvo_${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(tarvo_${name} PUBLIC ${ARG_DEPS})
  tarvo_warnings(tarvo_${name})
endfunction()
