# SPDX-License-Identifier: MIT
# `make uninstall`: removes every file that the last `make install` from
# this build directory put in place, as CMake listed them in the install
# manifest (the installed paths; DESTDIR, as given to the install, goes in
# front of them), then the directories of
# the documentation that are left empty.  Nothing else is touched: a file
# that is gone already is skipped, and shared directories such as bin/ and
# share/man/man1/ stay.
#
#   DESTDIR=/tmp/stage cmake -DMANIFEST=build/install_manifest.txt -P packaging/uninstall.cmake
if(NOT DEFINED MANIFEST OR NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "uninstall: no ${MANIFEST}: nothing was installed from this build directory")
endif()
file(STRINGS "${MANIFEST}" installed)
set(doc_dirs "")
foreach(path IN LISTS installed)
  set(file "$ENV{DESTDIR}${path}")
  if(IS_SYMLINK "${file}" OR EXISTS "${file}")
    message(STATUS "Removing ${file}")
    file(REMOVE "${file}")
  endif()
  # The package's own directories are the ones named after it.
  get_filename_component(dir "${file}" DIRECTORY)
  while(dir MATCHES "/share/doc/vl3(/|$)")
    list(APPEND doc_dirs "${dir}")
    get_filename_component(dir "${dir}" DIRECTORY)
  endwhile()
endforeach()
list(REMOVE_DUPLICATES doc_dirs)
# Deepest first, so that a parent is empty once its children are gone.
list(SORT doc_dirs)
list(REVERSE doc_dirs)
foreach(dir IN LISTS doc_dirs)
  file(GLOB left LIST_DIRECTORIES true "${dir}/*")
  if(IS_DIRECTORY "${dir}" AND NOT left)
    message(STATUS "Removing ${dir}/")
    file(REMOVE_RECURSE "${dir}")
  endif()
endforeach()
