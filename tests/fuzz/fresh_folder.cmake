# cmake -DFOLDER=<path> -P fresh_folder.cmake: an empty folder at <path>.
file(REMOVE_RECURSE "${FOLDER}")
file(MAKE_DIRECTORY "${FOLDER}")
