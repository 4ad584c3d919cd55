# SPDX-License-Identifier: MIT
# Read by cpack before it packs: the Depends of the Debian package come from
# dpkg-shlibdeps, and without it CPack would quietly make a package that declares none.
# CPack finds the programs to give it with `file`.
if(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_DEBIAN_PACKAGE_SHLIBDEPS)
  foreach(tool dpkg-shlibdeps:dpkg-dev file:file)
    string(REPLACE ":" ";" tool "${tool}")
    list(GET tool 0 program)
    list(GET tool 1 package)
    find_program(ISLES_FOUND_${program} ${program})
    if(NOT ISLES_FOUND_${program})
      message(FATAL_ERROR "cpack: ${program} is missing (Debian package ${package}); the package's Depends are found with it")
    endif()
  endforeach()
endif()
# The package's /usr is no place for the sources: `make package_source` packs them at the
# top of its folder.
if(CPACK_GENERATOR STREQUAL "TGZ")
  set(CPACK_PACKAGING_INSTALL_PREFIX "")
endif()
