# SPDX-License-Identifier: MIT
# Writes what names the site's files (cmake -P): the page (index.html), the web app manifest
# and the service worker (sw.js), each file named with a version of the whole site (?v=...)
# so that a browser never mixes a file of one version with those of another; the service
# worker also holds each file's SHA-256, to keep only the files of its own version. Then a
# gzip copy (and a Brotli copy, with BROTLI) beside each file that compresses, for a server
# to send to a browser that takes it.
#   -DTEMPLATES=web -DSITE=build/web -DFILES=isles.js,isles.wasm,... -DGZIP=gzip [-DBROTLI=brotli]
foreach(var TEMPLATES SITE FILES GZIP)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "web_site.cmake needs -D${var}=...")
  endif()
endforeach()
string(REPLACE "," ";" files "${FILES}")
set(templates index.html manifest.webmanifest sw.js)

# The version: the files' contents and the templates'.
set(contents "")
foreach(name IN LISTS files)
  file(SHA256 "${SITE}/${name}" hash)
  string(APPEND contents "${name} ${hash}\n")
endforeach()
foreach(name IN LISTS templates)
  file(SHA256 "${TEMPLATES}/${name}" hash)
  string(APPEND contents "${name} ${hash}\n")
endforeach()
string(SHA256 build "${contents}")
string(SUBSTRING "${build}" 0 16 ISLES_BUILD)

configure_file("${TEMPLATES}/index.html" "${SITE}/index.html" @ONLY)
configure_file("${TEMPLATES}/manifest.webmanifest" "${SITE}/manifest.webmanifest" @ONLY)
# What the service worker keeps: the page by its name, every other file by its versioned
# address, as the page asks for them.
file(SHA256 "${SITE}/index.html" hash)
set(ISLES_SITE_FILES "  ['index.html', '${hash}'],\n")
foreach(name IN LISTS files ITEMS manifest.webmanifest)
  file(SHA256 "${SITE}/${name}" hash)
  string(APPEND ISLES_SITE_FILES "  ['${name}?v=${ISLES_BUILD}', '${hash}'],\n")
endforeach()
configure_file("${TEMPLATES}/sw.js" "${SITE}/sw.js" @ONLY)

# The compressed copies; a copy of an older file never stays beside a newer one.
foreach(name IN LISTS files templates)
  if(name MATCHES "\\.png$")
    continue()  # compressed already
  endif()
  set(file "${SITE}/${name}")
  execute_process(COMMAND "${GZIP}" -9 -n -c "${file}" OUTPUT_FILE "${file}.gz" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip could not compress ${file}")
  endif()
  if(BROTLI)
    execute_process(COMMAND "${BROTLI}" -q 11 -f -o "${file}.br" "${file}" RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "brotli could not compress ${file}")
    endif()
  else()
    file(REMOVE "${file}.br")
  endif()
endforeach()
