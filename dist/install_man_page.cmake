# Run by `cmake --install` and cpack: installs the man page with the README's folder filled
# in, which is known only now, since both choose the prefix when they install.
# Set before it: ISLES_MAN_SOURCE, ISLES_MAN_STAGING, ISLES_VERSION, ISLES_DOCDIR, ISLES_MANDIR.
file(READ "${ISLES_MAN_SOURCE}" page)
if(IS_ABSOLUTE "${ISLES_DOCDIR}")
  set(docdir "${ISLES_DOCDIR}")
else()
  set(docdir "${CMAKE_INSTALL_PREFIX}/${ISLES_DOCDIR}")
endif()
string(REPLACE "@PROJECT_VERSION@" "${ISLES_VERSION}" page "${page}")
string(REPLACE "@CMAKE_INSTALL_FULL_DOCDIR@" "${docdir}" page "${page}")
# One staging folder per destination, so that two installs at once do not share a file.
string(MD5 destination "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(staged "${ISLES_MAN_STAGING}/${destination}/isles.6")
file(WRITE "${staged}" "${page}")
# Compressed, as Debian keeps its man pages; -n leaves the name and time out of the header.
execute_process(COMMAND gzip -9nf "${staged}" RESULT_VARIABLE gzipped)
if(NOT gzipped EQUAL 0)
  message(FATAL_ERROR "gzip ${staged} failed: ${gzipped}")
endif()
if(IS_ABSOLUTE "${ISLES_MANDIR}")
  set(mandir "${ISLES_MANDIR}")
else()
  set(mandir "${CMAKE_INSTALL_PREFIX}/${ISLES_MANDIR}")
endif()
file(INSTALL "${staged}.gz" DESTINATION "${mandir}/man6"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
