# glimrw.exe, the native Windows program, comes from a configure of its own with the mingw-w64
# toolchain (cmake/mingw-w64.cmake) in build/win32, driven from this build. GLIMR_WIN32_EXE names
# the program for the tests, empty when it is not built.
if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  return()  # this is that configure
endif()
option(GLIMR_WIN32 "Build the native Windows program glimrw.exe (needs mingw-w64)" ON)
set(GLIMR_WIN32_EXE "")
if(NOT GLIMR_WIN32)
  glimr_skipped("glimrw.exe and its Wine tests" "GLIMR_WIN32 is OFF")
  return()
endif()
if(GLIMR_SANITIZE)
  glimr_skipped("glimrw.exe and its Wine tests" "not in the sanitizer build")
  return()
endif()
find_program(GLIMR_MINGW_CXX x86_64-w64-mingw32-g++-posix)
if(NOT GLIMR_MINGW_CXX)
  glimr_skipped("glimrw.exe and its Wine tests" "x86_64-w64-mingw32-g++-posix not found")
  return()
endif()
include(ExternalProject)
set(GLIMR_WIN32_BINARY_DIR ${CMAKE_BINARY_DIR}/win32)
set(GLIMR_WIN32_EXE ${GLIMR_WIN32_BINARY_DIR}/win/win32/glimrw.exe)
ExternalProject_Add(glimrw_win32
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${GLIMR_WIN32_BINARY_DIR}
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64.cmake
             -DCMAKE_BUILD_TYPE=Release -DGLIMR_WINDOW=OFF -DGLIMR_DOS=OFF -DBUILD_TESTING=OFF
             -DCMAKE_COMPILE_WARNING_AS_ERROR=${CMAKE_COMPILE_WARNING_AS_ERROR}
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${GLIMR_WIN32_EXE})
