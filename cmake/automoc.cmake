# Qt's meta-object compiler runs only for targets whose sources declare a
# meta-object (Q_OBJECT, Q_GADGET, Q_NAMESPACE). Turning AUTOMOC on everywhere
# costs a scan of every source and an extra compiled file per target, for
# nothing where there is no meta-object. The sources are scanned at configure
# time: a file that gains a Q_OBJECT needs the build folder configured again
# (cmake --preset ...), or the link reports the missing vtable.

function(_tarvo_collect_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _tarvo_collect_targets(${sub} sub_targets)
    list(APPEND targets ${sub_targets})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# tarvo_enable_automoc_where_needed(): call once, after every target is defined.
function(tarvo_enable_automoc_where_needed)
  _tarvo_collect_targets(${PROJECT_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    foreach(source IN LISTS sources)
      if(source MATCHES "\\$<")
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} OUTPUT_VARIABLE path)
      if(EXISTS ${path})
        file(STRINGS ${path} hits REGEX "^[ \t]*(Q_OBJECT|Q_GADGET|Q_NAMESPACE)" LIMIT_COUNT 1)
        if(hits)
          set_target_properties(${target} PROPERTIES AUTOMOC ON)
          break()
        endif()
      endif()
    endforeach()
  endforeach()
endfunction()
