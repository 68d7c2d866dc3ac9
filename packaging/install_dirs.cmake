# SPDX-License-Identifier: MIT
# Which directories `make install` made, for `make uninstall` to remove
# again once they are empty.  The install manifest lists files only, and a
# directory such as /usr/local/bin or share/man/man1 that was there before
# must stay even when nothing is left in it; so the install itself writes
# them down.  Run twice from the install script (CMakeLists.txt):
#
#   STEP=start  before anything is installed: every directory in VL3_DIRS
#               (the install's destinations, relative to the prefix or
#               absolute) and each parent of one that does not exist yet
#               is a candidate;
#   STEP=end    after the last file: the candidates that exist now were
#               made by this install, and go into RECORD.
#
# RECORD (install_dirs.txt beside the manifest) holds the paths as the
# manifest does, without DESTDIR, after a first line that names DESTDIR.
# A second install into the same tree keeps what the first one recorded,
# so installing twice and uninstalling once still removes them.  A
# component install (no full manifest either) records nothing.
if(CMAKE_INSTALL_COMPONENT)
  return()
endif()
set(destdir "$ENV{DESTDIR}")
set(head "# DESTDIR=${destdir}")

if(STEP STREQUAL "start")
  set(VL3_INSTALL_DIR_CANDIDATES "")
  foreach(dir IN LISTS VL3_DIRS)
    if(NOT IS_ABSOLUTE "${dir}")
      set(dir "${CMAKE_INSTALL_PREFIX}/${dir}")
    endif()
    # The root (DESTDIR itself) is never a candidate.
    while(NOT dir STREQUAL "/" AND NOT dir STREQUAL "" AND NOT IS_DIRECTORY "${destdir}${dir}"
          AND NOT EXISTS "${destdir}${dir}")
      list(APPEND VL3_INSTALL_DIR_CANDIDATES "${dir}")
      get_filename_component(dir "${dir}" DIRECTORY)
    endwhile()
  endforeach()
  list(REMOVE_DUPLICATES VL3_INSTALL_DIR_CANDIDATES)
elseif(STEP STREQUAL "end")
  set(made "")
  if(EXISTS "${RECORD}")
    file(STRINGS "${RECORD}" old)
    list(POP_FRONT old old_head)
    if(old_head STREQUAL head)
      list(APPEND made ${old})
    endif()
  endif()
  foreach(dir IN LISTS VL3_INSTALL_DIR_CANDIDATES)
    if(IS_DIRECTORY "${destdir}${dir}" AND NOT IS_SYMLINK "${destdir}${dir}")
      list(APPEND made "${dir}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES made)
  list(SORT made)
  list(PREPEND made "${head}")
  list(JOIN made "\n" text)
  file(WRITE "${RECORD}" "${text}\n")
else()
  message(FATAL_ERROR "install_dirs.cmake: STEP is start or end")
endif()
