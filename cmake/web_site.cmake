# SPDX-License-Identifier: MIT
# Writes the site's index.html (cmake -P): the page with every file it loads named with a
# version of its contents (?v=...), so that a browser never mixes a cached file of an
# older site with the files of a newer one.
#   -DPAGE=web/index.html -DSITE=build/web
foreach(var PAGE SITE)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "web_site.cmake needs -D${var}=...")
  endif()
endforeach()
set(contents "")
foreach(name isles.wasm isles.js page.js picture.js legend.js settings_form.js storage.js style.css)
  file(SHA256 "${SITE}/${name}" hash)
  string(APPEND contents "${hash}")
endforeach()
string(SHA256 build "${contents}")
string(SUBSTRING "${build}" 0 16 ISLES_BUILD)
configure_file("${PAGE}" "${SITE}/index.html" @ONLY)
