# Read by cpack once for each generator (CPACK_GENERATOR is then the one at work).

# The ZIP unpacks into a folder of the package's name; an installer has a
# folder of its own, which its user chooses.
if(CPACK_GENERATOR STREQUAL "ZIP")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
endif()
