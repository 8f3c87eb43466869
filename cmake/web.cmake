# The web page (build/web: index.html, glimr.js, glimr.wasm and the page's modules) comes from a configure
# of its own with Debian's emscripten in build/web-wasm, driven from this build. GLIMR_WEB_DIR names the
# page's folder for the tests, empty when it is not built.
if(EMSCRIPTEN)
  return()  # this is that configure
endif()
option(GLIMR_WEB "Build the web page (needs emscripten)" ON)
set(GLIMR_WEB_DIR "")
set(glimr_web_part "the web page and its browser tests")
if(NOT GLIMR_WEB)
  glimr_skipped("${glimr_web_part}" "GLIMR_WEB is OFF")
  return()
endif()
if(GLIMR_SANITIZE OR GLIMR_FUZZ)
  glimr_skipped("${glimr_web_part}" "not in the sanitizer or fuzzing build")
  return()
endif()
find_program(GLIMR_EMCC emcc)
if(NOT GLIMR_EMCC)
  glimr_skipped("${glimr_web_part}" "emcc not found: install emscripten")
  return()
endif()
get_filename_component(glimr_emcc_real ${GLIMR_EMCC} REALPATH)
get_filename_component(glimr_emscripten_root ${glimr_emcc_real} DIRECTORY)
set(glimr_emscripten_toolchain ${glimr_emscripten_root}/cmake/Modules/Platform/Emscripten.cmake)
# emscripten's optimiser runs under node and needs Debian's node modules (acorn), wherever node came from.
find_path(GLIMR_NODE_MODULES acorn PATHS /usr/share/nodejs /usr/lib/nodejs NO_DEFAULT_PATH)
if(NOT EXISTS ${glimr_emscripten_toolchain} OR NOT GLIMR_NODE_MODULES)
  glimr_skipped("${glimr_web_part}" "emscripten's CMake toolchain or Debian's node-acorn not found")
  return()
endif()
include(ExternalProject)
set(GLIMR_WEB_DIR ${CMAKE_BINARY_DIR}/web)
set(glimr_web_env ${CMAKE_COMMAND} -E env NODE_PATH=${GLIMR_NODE_MODULES})
ExternalProject_Add(glimr_web
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${CMAKE_BINARY_DIR}/web-wasm
  CMAKE_COMMAND ${glimr_web_env} ${CMAKE_COMMAND}
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${glimr_emscripten_toolchain}
             -DCMAKE_BUILD_TYPE=Release -DGLIMR_WINDOW=OFF -DGLIMR_DOS=OFF -DGLIMR_WIN32=OFF -DBUILD_TESTING=OFF
             -DGLIMR_WEB_OUTPUT_DIR=${GLIMR_WEB_DIR}
             # Every browser with Web Serial (Chrome, Edge, Opera: Chromium 89 on) has had wasm SIMD since 91.
             -DCMAKE_CXX_FLAGS=-msimd128 -DCMAKE_C_FLAGS=-msimd128
             -DCMAKE_COMPILE_WARNING_AS_ERROR=${CMAKE_COMPILE_WARNING_AS_ERROR}
  BUILD_COMMAND ${glimr_web_env} ${CMAKE_COMMAND} --build <BINARY_DIR> --target glimr_page
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${GLIMR_WEB_DIR}/index.html)
# The page is static files: any web server serves them from here.
install(DIRECTORY ${GLIMR_WEB_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/glimr/web
        FILES_MATCHING PATTERN "*.html" PATTERN "*.css" PATTERN "*.js" PATTERN "*.wasm" PATTERN "*.ico")
