# SPDX-License-Identifier: MIT
# `make uninstall`: removes every file that the last `make install` from
# this build directory put in place, as CMake listed them in the install
# manifest (the installed paths; DESTDIR, as given to the install, goes in
# front of them), then the directories that are left empty of those that
# the install made (install_dirs.txt beside the manifest, written by
# packaging/install_dirs.cmake) or that are the package's own by name
# (share/doc/vl3 and below, share/vl3).  Nothing else is touched: a file
# that is gone already is skipped, a directory that holds anything stays,
# and a directory that was there before the install (bin/,
# share/man/man1/ on most systems) stays even when it is empty.
#
#   DESTDIR=/tmp/stage cmake -DMANIFEST=build/install_manifest.txt -P packaging/uninstall.cmake
if(NOT DEFINED MANIFEST OR NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "uninstall: no ${MANIFEST}: nothing was installed from this build directory")
endif()
set(destdir "$ENV{DESTDIR}")
file(STRINGS "${MANIFEST}" installed)
set(dirs "")
foreach(path IN LISTS installed)
  set(file "${destdir}${path}")
  if(IS_SYMLINK "${file}" OR EXISTS "${file}")
    message(STATUS "Removing ${file}")
    file(REMOVE "${file}")
  endif()
  get_filename_component(dir "${file}" DIRECTORY)
  while(dir MATCHES "/share/doc/vl3(/|$)" OR dir MATCHES "/share/vl3$")
    list(APPEND dirs "${dir}")
    get_filename_component(dir "${dir}" DIRECTORY)
  endwhile()
endforeach()

# The record counts only for the tree it was written for.
get_filename_component(build_dir "${MANIFEST}" DIRECTORY)
set(record "${build_dir}/install_dirs.txt")
if(EXISTS "${record}")
  file(STRINGS "${record}" made)
  list(POP_FRONT made head)
  if(head STREQUAL "# DESTDIR=${destdir}")
    foreach(dir IN LISTS made)
      list(APPEND dirs "${destdir}${dir}")
    endforeach()
    file(REMOVE "${record}")
  endif()
endif()

list(REMOVE_DUPLICATES dirs)
# Deepest first, so that a parent is empty once its children are gone.
list(SORT dirs)
list(REVERSE dirs)
foreach(dir IN LISTS dirs)
  if(IS_SYMLINK "${dir}" OR NOT IS_DIRECTORY "${dir}")
    continue()
  endif()
  file(GLOB left LIST_DIRECTORIES true "${dir}/*" "${dir}/.*")
  if(NOT left)
    message(STATUS "Removing ${dir}/")
    file(REMOVE_RECURSE "${dir}")
  endif()
endforeach()
