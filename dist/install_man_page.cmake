# SPDX-License-Identifier: MIT
# Run by `cmake --install` and cpack: installs the man page with the README's and the
# window module's folders filled in, which are known only now, since both choose the prefix
# when they install. Set before it: ISLES_MAN_SOURCE, ISLES_MAN_STAGING, ISLES_VERSION,
# ISLES_RELEASE_DATE, ISLES_DOCDIR, ISLES_MODULEDIR, ISLES_MANDIR.
# Today's rules, under which "@NAME@" in a string is the text itself and not a variable.
cmake_policy(VERSION 3.25)
function(isles_full_path variable folder)
  if(IS_ABSOLUTE "${folder}")
    set(${variable} "${folder}" PARENT_SCOPE)
  else()
    set(${variable} "${CMAKE_INSTALL_PREFIX}/${folder}" PARENT_SCOPE)
  endif()
endfunction()
file(READ "${ISLES_MAN_SOURCE}" page)
isles_full_path(docdir "${ISLES_DOCDIR}")
isles_full_path(moduledir "${ISLES_MODULEDIR}")
string(REPLACE "@PROJECT_VERSION@" "${ISLES_VERSION}" page "${page}")
string(REPLACE "@ISLES_RELEASE_DATE@" "${ISLES_RELEASE_DATE}" page "${page}")
string(REPLACE "@CMAKE_INSTALL_FULL_DOCDIR@" "${docdir}" page "${page}")
string(REPLACE "@ISLES_FULL_MODULEDIR@" "${moduledir}" page "${page}")
# One staging folder per destination, so that two installs at once do not share a file.
string(MD5 destination "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(staged "${ISLES_MAN_STAGING}/${destination}/isles.6")
file(WRITE "${staged}" "${page}")
# Compressed, as Debian keeps its man pages; -n leaves the name and time out of the header.
execute_process(COMMAND gzip -9nf "${staged}" RESULT_VARIABLE gzipped)
if(NOT gzipped EQUAL 0)
  message(FATAL_ERROR "gzip ${staged} failed: ${gzipped}")
endif()
isles_full_path(mandir "${ISLES_MANDIR}")
file(INSTALL "${staged}.gz" DESTINATION "${mandir}/man6"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
