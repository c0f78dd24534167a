# tarvo_windows_resources(TARGET): gives a Windows program its icon and version
# resources. The icon file is drawn at build time from the window icon's
# pixels (ui/icon.cpp) by make_icon, which the build machine's own compiler
# builds: the cross-built programs cannot run here without Wine.
function(tarvo_windows_resources target)
  enable_language(RC)
  find_program(TARVO_HOST_CXX NAMES c++ g++ clang++ NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/resources)
  set(make_icon ${dir}/make_icon)
  set(TARVO_ICON_FILE ${dir}/CPUSpeed.ico)
  add_custom_command(
    OUTPUT ${make_icon}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${TARVO_HOST_CXX} -std=c++20 -O1 -I${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/ui/icon.cpp
            ${PROJECT_SOURCE_DIR}/packaging/windows/make_icon.cpp -o ${make_icon}
    DEPENDS ${PROJECT_SOURCE_DIR}/ui/icon.cpp ${PROJECT_SOURCE_DIR}/ui/icon.h
            ${PROJECT_SOURCE_DIR}/packaging/windows/make_icon.cpp
    COMMENT "Building make_icon for the build machine"
    VERBATIM)
  add_custom_command(
    OUTPUT ${TARVO_ICON_FILE}
    COMMAND ${make_icon} ${TARVO_ICON_FILE}
    DEPENDS ${make_icon}
    COMMENT "Drawing CPUSpeed.ico"
    VERBATIM)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/cpuspeed.rc.in ${dir}/${target}.rc @ONLY)
  set_source_files_properties(${dir}/${target}.rc PROPERTIES OBJECT_DEPENDS ${TARVO_ICON_FILE})
  target_sources(${target} PRIVATE ${dir}/${target}.rc)
endfunction()
