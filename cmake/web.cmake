# SPDX-License-Identifier: MIT
# The browser build: the game as WebAssembly and the static site around it. Included by
# the top CMakeLists.txt when configured with emcmake (Debian's emscripten); scripts/build-web
# does that. It takes the portable folders whole (the PC model, the data blocks, the game,
# what every host shares, the browser host) and nothing that needs libpng, pugixml or SDL.
#
#   ISLES_PACK      a native isles-pack, which packs data/ into the blob the game embeds
#   ISLES_ICON      a native isles-icon, which draws the page's icons from the same data
#   ISLES_WEB_SITE  where the site is laid out (default: build/web in the source tree)

if(ISLES_SANITIZE OR ISLES_FUZZ)
  message(FATAL_ERROR "the browser build has no sanitizers or fuzzers: configure it without ISLES_SANITIZE and ISLES_FUZZ")
endif()

get_filename_component(ISLES_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(ISLES_PACK "" CACHE FILEPATH "A native isles-pack, to pack data/ for the browser build")
set(ISLES_ICON "" CACHE FILEPATH "A native isles-icon, to draw the page's icons")
set(ISLES_WEB_SITE "${ISLES_ROOT}/build/web" CACHE PATH "Where the browser build lays out its site")
set(ISLES_ASYNCIFY_STACK 65536 CACHE STRING "Bytes of the stack Asyncify may save when the game waits")
foreach(tool PACK ICON)
  string(TOLOWER ${tool} name)
  if(NOT ISLES_${tool} OR NOT EXISTS "${ISLES_${tool}}")
    message(FATAL_ERROR "the browser build needs a native isles-${name}: pass -DISLES_${tool}=PATH (scripts/build-web builds one)")
  endif()
endforeach()
if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE Release CACHE STRING "" FORCE)
endif()
set(CMAKE_CXX_FLAGS_RELEASE "-O3 -DNDEBUG")

# Optimised links run emscripten's JavaScript optimiser, which finds Debian's node-acorn
# only through NODE_PATH.
set_property(GLOBAL PROPERTY RULE_LAUNCH_LINK "${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs")

# The toolchain searches emscripten's sysroot only; the header-only libraries come from a
# folder that holds nothing but them, as /usr/include would bring in glibc's headers.
set(ISLES_HEADER_ONLY "${CMAKE_BINARY_DIR}/header_only")
file(MAKE_DIRECTORY "${ISLES_HEADER_ONLY}")
foreach(lib nlohmann toml++)
  if(NOT EXISTS "/usr/include/${lib}")
    message(FATAL_ERROR "/usr/include/${lib} is missing: run scripts/install-deps")
  endif()
  file(CREATE_LINK "/usr/include/${lib}" "${ISLES_HEADER_ONLY}/${lib}" SYMBOLIC)
endforeach()

# C++ exceptions end a run (the frame limit, the program's exit) and carry the errors.
# Bulk memory makes the picture's copies and fills single instructions, where without it
# every large one calls out to JavaScript. SIMD (128-bit) makes each 16-byte row of a tile
# one move instead of two 8-byte ones, and the hero's and the hearts' pixels vector
# operations: with it and -O3 the page plays about 1.4 times as fast (docs/performance.md);
# link-time optimisation makes the program smaller. Every current browser has both (SIMD
# since Chrome 91, Firefox 89 and Safari 16.4); an older one refuses to compile the program,
# and the page says so.
add_compile_options(-fexceptions -mbulk-memory -msimd128 -flto)
add_link_options(-fexceptions -mbulk-memory -msimd128 -flto)

# The layers as the native build makes them (isles_layer), the header-only libraries
# seen as system headers.
function(isles_web_layer name)
  isles_layer(${name} ${ARGN})
  target_include_directories(${name} SYSTEM PUBLIC ${ISLES_HEADER_ONLY})
endfunction()

isles_web_layer(isles_base FOLDERS base)
isles_web_layer(isles_pc FOLDERS pc)
isles_web_layer(isles_data FOLDERS data LINKS isles_base)
isles_web_layer(isles_game FOLDERS ${ISLES_GAME_FOLDERS} LINKS isles_pc isles_data)
target_sources(isles_game PRIVATE ${ISLES_GAME_CPU_SOURCE})
isles_web_layer(isles_host FOLDERS host/common LINKS isles_game)

file(GLOB_RECURSE ISLES_DATA_FILES CONFIGURE_DEPENDS ${ISLES_ROOT}/data/*)
set(ISLES_EMBEDDED ${CMAKE_BINARY_DIR}/generated/embedded_data.cpp)
add_custom_command(
  OUTPUT ${ISLES_EMBEDDED}
  COMMAND ${ISLES_PACK} --embed ${ISLES_EMBEDDED} ${ISLES_ROOT}/data
  DEPENDS ${ISLES_PACK} ${ISLES_DATA_FILES}
  COMMENT "Packing data/"
  VERBATIM)
add_library(isles_embedded STATIC ${ISLES_EMBEDDED})
target_link_libraries(isles_embedded PUBLIC isles_data)

# The page's side of the program: what it imports (host_lib.js) and what runs before main
# (host_pre.js: the save folder and the files the page fetched).
set(ISLES_WEB_JS_LIBRARY ${ISLES_ROOT}/web/host_lib.js)
set(ISLES_WEB_PRE_JS ${ISLES_ROOT}/web/host_pre.js)
file(GLOB ISLES_WEB_SOURCES CONFIGURE_DEPENDS ${ISLES_ROOT}/src/host/web/*.cpp)
add_executable(isles ${ISLES_WEB_SOURCES})
target_link_libraries(isles PRIVATE isles_host isles_embedded)
target_link_options(isles PRIVATE
  # The game waits inside its own loop; Asyncify lets it sleep there and give the browser
  # its turn. Only these imports sleep, besides emscripten_sleep.
  -sASYNCIFY -sASYNCIFY_STACK_SIZE=${ISLES_ASYNCIFY_STACK} "-sASYNCIFY_IMPORTS=['web_sync_save','web_yield']"
  -sINITIAL_MEMORY=33554432 -sALLOW_MEMORY_GROWTH=1
  -sEXIT_RUNTIME -sMODULARIZE -sEXPORT_NAME=createIsles -sENVIRONMENT=web
  "--js-library=${ISLES_WEB_JS_LIBRARY}"
  "--pre-js=${ISLES_WEB_PRE_JS}")
set_property(TARGET isles APPEND PROPERTY LINK_DEPENDS ${ISLES_WEB_JS_LIBRARY} ${ISLES_WEB_PRE_JS})

# The site: the page, its scripts and style, the program and the icons, copied into the
# folder a static web host serves (nothing else in it is touched); web_site.cmake then
# writes the page, the web app manifest and the service worker, which name every file
# with a version of the whole site, and a compressed copy beside each file.
set(ISLES_WEB_TEMPLATES ${ISLES_ROOT}/web/index.html ${ISLES_ROOT}/web/manifest.webmanifest ${ISLES_ROOT}/web/sw.js)
set(ISLES_WEB_PAGE_FILES ${ISLES_ROOT}/web/page.js ${ISLES_ROOT}/web/picture.js ${ISLES_ROOT}/web/legend.js
                         ${ISLES_ROOT}/web/settings_form.js ${ISLES_ROOT}/web/storage.js ${ISLES_ROOT}/web/offline.js
                         ${ISLES_ROOT}/web/style.css ${ISLES_ROOT}/web/state_slots.js ${ISLES_ROOT}/web/state_slots.css)
set(ISLES_WEB_ICONS "")
foreach(size 192 512)
  set(icon ${CMAKE_BINARY_DIR}/icon-${size}.png)
  add_custom_command(OUTPUT ${icon} COMMAND ${ISLES_ICON} ${size} ${icon} DEPENDS ${ISLES_ICON}
                     COMMENT "Drawing the page's icon of ${size} pixels" VERBATIM)
  list(APPEND ISLES_WEB_ICONS ${icon})
endforeach()
# Every file the page loads, by its name in the site.
set(ISLES_SITE_FILES isles.js isles.wasm)
foreach(file IN LISTS ISLES_WEB_PAGE_FILES ISLES_WEB_ICONS)
  get_filename_component(name ${file} NAME)
  list(APPEND ISLES_SITE_FILES ${name})
endforeach()
list(JOIN ISLES_SITE_FILES "," ISLES_SITE_FILE_NAMES)
# Debian's gzip, and brotli where it is installed (scripts/install-deps --web brings it).
find_program(ISLES_GZIP gzip REQUIRED)
find_program(ISLES_BROTLI brotli)
if(NOT ISLES_BROTLI)
  set(ISLES_BROTLI "")
endif()
set(ISLES_SITE_STAMP ${CMAKE_BINARY_DIR}/site.stamp)
add_custom_command(
  OUTPUT ${ISLES_SITE_STAMP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ISLES_WEB_SITE}
  COMMAND ${CMAKE_COMMAND} -E copy ${ISLES_WEB_PAGE_FILES} ${ISLES_WEB_ICONS} ${ISLES_WEB_SITE}
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE_DIR:isles>/isles.js $<TARGET_FILE_DIR:isles>/isles.wasm ${ISLES_WEB_SITE}
  COMMAND ${CMAKE_COMMAND} -DTEMPLATES=${ISLES_ROOT}/web -DSITE=${ISLES_WEB_SITE} -DFILES=${ISLES_SITE_FILE_NAMES}
          -DGZIP=${ISLES_GZIP} -DBROTLI=${ISLES_BROTLI} -P ${ISLES_ROOT}/cmake/web_site.cmake
  COMMAND ${CMAKE_COMMAND} -E touch ${ISLES_SITE_STAMP}
  DEPENDS isles ${ISLES_WEB_TEMPLATES} ${ISLES_WEB_PAGE_FILES} ${ISLES_WEB_ICONS} ${ISLES_ROOT}/cmake/web_site.cmake
  COMMENT "Laying out the site in ${ISLES_WEB_SITE}"
  VERBATIM)
add_custom_target(isles_site ALL DEPENDS ${ISLES_SITE_STAMP})
