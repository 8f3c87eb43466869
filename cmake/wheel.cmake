# The Python wheels that carry glimr-replay (target python_wheel: build/python/glimr-VERSION-py3-none-TAG.whl,
# with the sdist beside them) and the 64-bit ARM programs with their Debian package. Each architecture's
# programs come from a configure of their own, linked statically (cmake/static.cmake), driven from this
# build: this machine's in build/static, the aarch64 ones with Debian's cross compiler in build/aarch64.
# GLIMR_AARCH64_DIR names the cross build for the tests, empty when it is not made.
set(GLIMR_AARCH64_DIR "")
set(GLIMR_WHEEL_STATIC_DIR "")
if(CMAKE_CROSSCOMPILING OR EMSCRIPTEN OR CMAKE_SYSTEM_NAME STREQUAL "Windows")
  return()  # one of those configures
endif()
option(GLIMR_WHEEL "Build the Python wheels with a static glimr-replay, and the 64-bit ARM programs" ON)
set(glimr_wheel_part "the Python wheels and the 64-bit ARM programs")
if(NOT GLIMR_WHEEL)
  glimr_skipped("${glimr_wheel_part}" "GLIMR_WHEEL is OFF")
  return()
endif()
if(GLIMR_SANITIZE OR GLIMR_FUZZ)
  glimr_skipped("${glimr_wheel_part}" "not in the sanitizer or fuzzing build")
  return()
endif()
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
  glimr_skipped("${glimr_wheel_part}" "the wheels' programs are Linux programs")
  return()
endif()
find_package(Python3 REQUIRED COMPONENTS Interpreter)
include(ExternalProject)

# The options of both configures: the headless programs only, statically linked, warnings as this build has
# them. Optimised as this build is (-O2): GCC 12's -O3 warns falsely (-Wrestrict) in std::string's inlined code.
set(glimr_static_args
  -DCMAKE_PROJECT_INCLUDE=${PROJECT_SOURCE_DIR}/cmake/static.cmake
  -DCMAKE_BUILD_TYPE=Release "-DCMAKE_C_FLAGS_RELEASE=-O2 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG"
  -DBUILD_TESTING=OFF -DGLIMR_WINDOW=OFF -DGLIMR_DOS=OFF -DGLIMR_WIN32=OFF -DGLIMR_WEB=OFF
  -DCMAKE_COMPILE_WARNING_AS_ERROR=${CMAKE_COMPILE_WARNING_AS_ERROR})
foreach(launcher CMAKE_C_COMPILER_LAUNCHER CMAKE_CXX_COMPILER_LAUNCHER)
  if(${launcher})
    list(APPEND glimr_static_args -D${launcher}=${${launcher}})
  endif()
endforeach()
# A make build shares this build's job slots with its own make ($(MAKE)); another generator runs its tool.
if(CMAKE_GENERATOR MATCHES "Make")
  set(glimr_static_make $(MAKE))
else()
  set(glimr_static_make ${CMAKE_COMMAND} --build . --)
endif()

# manylinux2014: a static program needs no library of the system, so any glibc does; its C library asks for
# Linux 3.2 (x86-64) or 3.7 (aarch64), within the policy's oldest system (CentOS 7, Linux 3.10). Older tags
# (manylinux1, manylinux2010) name systems with older kernels, on which the program would not start.
function(glimr_wheel_tag arch out)
  set(${out} manylinux_2_17_${arch}.manylinux2014_${arch} PARENT_SCOPE)
endfunction()

# This machine's static glimr-replay (with glimr-replay-vga, which it runs for --vga-png).
set(GLIMR_WHEEL_STATIC_DIR ${CMAKE_BINARY_DIR}/static)
set(glimr_host_programs ${GLIMR_WHEEL_STATIC_DIR}/tools/replay/glimr-replay
                        ${GLIMR_WHEEL_STATIC_DIR}/tools/replay/glimr-replay-vga)
ExternalProject_Add(glimr_static
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${GLIMR_WHEEL_STATIC_DIR}
  CMAKE_ARGS ${glimr_static_args} -DGLIMR_WHEEL=OFF
  BUILD_COMMAND ${glimr_static_make} glimr-replay glimr-replay-vga
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${glimr_host_programs})
# Each wheel's architecture, with the strip and the programs for it.
set(glimr_wheel_arches ${CMAKE_SYSTEM_PROCESSOR})
set(glimr_strip_${CMAKE_SYSTEM_PROCESSOR} ${CMAKE_STRIP})
set(glimr_programs_${CMAKE_SYSTEM_PROCESSOR} ${glimr_host_programs})
set(glimr_wheel_depends glimr_static)

# The aarch64 programs: every headless tool (for the Debian package), man pages made by running them under
# qemu; without qemu the package has no man pages.
set(glimr_arm_part "the aarch64 wheel, the arm64 package and their qemu tests")
foreach(tool GLIMR_AARCH64_CXX GLIMR_AARCH64_STRIP GLIMR_QEMU_AARCH64)
  if(${tool} AND NOT EXISTS "${${tool}}")
    unset(${tool} CACHE)  # removed since the last configure: look again
  endif()
endforeach()
find_program(GLIMR_AARCH64_CXX aarch64-linux-gnu-g++)
find_program(GLIMR_AARCH64_STRIP aarch64-linux-gnu-strip)
find_program(GLIMR_QEMU_AARCH64 qemu-aarch64-static)
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
  # this machine's own wheel is the aarch64 one
elseif(NOT GLIMR_AARCH64_CXX OR NOT GLIMR_AARCH64_STRIP)
  glimr_skipped("${glimr_arm_part}" "aarch64-linux-gnu-g++ not found: install g++-aarch64-linux-gnu")
elseif(NOT EXISTS /usr/lib/aarch64-linux-gnu/libz.a)
  glimr_skipped("${glimr_arm_part}" "arm64 zlib not found: dpkg --add-architecture arm64, install zlib1g-dev:arm64")
else()
  set(GLIMR_AARCH64_DIR ${CMAKE_BINARY_DIR}/aarch64)
  set(glimr_arm_programs ${GLIMR_AARCH64_DIR}/tools/replay/glimr-replay ${GLIMR_AARCH64_DIR}/tools/replay/glimr-replay-vga)
  set(glimr_arm_args -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/aarch64-linux-gnu.cmake
                     -DCPACK_DEBIAN_PACKAGE_ARCHITECTURE=arm64)
  if(GLIMR_QEMU_AARCH64)
    list(APPEND glimr_arm_args -DCMAKE_CROSSCOMPILING_EMULATOR=${GLIMR_QEMU_AARCH64})
  else()
    glimr_skipped("the qemu tests of the aarch64 programs and the arm64 package's man pages"
                  "qemu-aarch64-static not found: install qemu-user-static")
  endif()
  ExternalProject_Add(glimr_aarch64
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${GLIMR_AARCH64_DIR}
    CMAKE_ARGS ${glimr_static_args} ${glimr_arm_args}
    BUILD_COMMAND ${glimr_static_make}
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${glimr_arm_programs})
  list(APPEND glimr_wheel_arches aarch64)
  set(glimr_strip_aarch64 ${GLIMR_AARCH64_STRIP})
  set(glimr_programs_aarch64 ${glimr_arm_programs})
  list(APPEND glimr_wheel_depends glimr_aarch64)

  # The arm64 Debian package of the headless tools: cpack in the cross build, the package put beside this
  # build's own (build/glimr_VERSION_arm64.deb).
  set(GLIMR_ARM64_DEB ${CMAKE_BINARY_DIR}/glimr_${PROJECT_VERSION}_arm64.deb)
  add_custom_command(OUTPUT ${GLIMR_ARM64_DEB}
    COMMAND ${CMAKE_COMMAND} -E chdir ${GLIMR_AARCH64_DIR} cpack -G DEB
    COMMAND ${CMAKE_COMMAND} -E copy ${GLIMR_AARCH64_DIR}/glimr_${PROJECT_VERSION}_arm64.deb ${GLIMR_ARM64_DEB}
    DEPENDS ${glimr_arm_programs}
    COMMENT "glimr_${PROJECT_VERSION}_arm64.deb: the headless tools for 64-bit ARM"
    VERBATIM)
  add_custom_target(package_arm64 ALL DEPENDS ${GLIMR_ARM64_DEB})
  add_dependencies(package_arm64 glimr_aarch64)
endif()

# The wheels: each architecture's programs stripped into build/python/ARCH, then packed with the package by
# its own backend (python/glimr_build.py); the sdist beside them.
set(glimr_wheel_dir ${CMAKE_BINARY_DIR}/python)
file(GLOB_RECURSE glimr_package_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/python/glimr/*.py)
set(glimr_package_inputs ${glimr_package_files} ${PROJECT_SOURCE_DIR}/python/glimr_build.py
    ${PROJECT_SOURCE_DIR}/python/pyproject.toml ${PROJECT_SOURCE_DIR}/python/README.md ${PROJECT_SOURCE_DIR}/LICENSE)
set(GLIMR_WHEELS)
foreach(arch IN LISTS glimr_wheel_arches)
  glimr_wheel_tag(${arch} tag)
  set(wheel ${glimr_wheel_dir}/glimr-${PROJECT_VERSION}-py3-none-${tag}.whl)
  set(commands)
  set(bundled)
  foreach(program IN LISTS glimr_programs_${arch})
    get_filename_component(name ${program} NAME)
    list(APPEND commands COMMAND ${glimr_strip_${arch}} -o ${glimr_wheel_dir}/${arch}/${name} ${program})
    list(APPEND bundled --program ${glimr_wheel_dir}/${arch}/${name})
  endforeach()
  add_custom_command(OUTPUT ${wheel}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${glimr_wheel_dir}/${arch}
    ${commands}
    COMMAND Python3::Interpreter -B ${PROJECT_SOURCE_DIR}/python/glimr_build.py wheel --out ${glimr_wheel_dir}
            ${bundled} --tag ${tag}
    DEPENDS ${glimr_programs_${arch}} ${glimr_package_inputs}
    COMMENT "glimr-${PROJECT_VERSION}-py3-none-${tag}.whl"
    VERBATIM)
  list(APPEND GLIMR_WHEELS ${wheel})
  set(GLIMR_WHEEL_${arch} ${wheel})
endforeach()
# The sdist holds the C++ tree as well: written at every build of the target, as any source may have changed.
set(GLIMR_SDIST ${glimr_wheel_dir}/glimr-${PROJECT_VERSION}.tar.gz)
add_custom_target(python_wheel ALL
  COMMAND Python3::Interpreter -B ${PROJECT_SOURCE_DIR}/python/glimr_build.py sdist --out ${glimr_wheel_dir}
  DEPENDS ${GLIMR_WHEELS}
  BYPRODUCTS ${GLIMR_SDIST}
  COMMENT "the wheels and glimr-${PROJECT_VERSION}.tar.gz in ${glimr_wheel_dir}"
  VERBATIM)
add_dependencies(python_wheel ${glimr_wheel_depends})
