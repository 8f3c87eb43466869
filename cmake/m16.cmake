# Size guard of glimr_m16_program, run as `cmake -DGLIMR_COM_FILE=... -DGLIMR_COM_MAX=... -P m16.cmake`.
if(DEFINED GLIMR_COM_FILE)
  file(SIZE "${GLIMR_COM_FILE}" size)
  get_filename_component(name "${GLIMR_COM_FILE}" NAME)
  if(size GREATER GLIMR_COM_MAX)
    file(REMOVE "${GLIMR_COM_FILE}")
    message(FATAL_ERROR "${name}: ${size} bytes, more than the limit of ${GLIMR_COM_MAX}")
  endif()
  message(STATUS "${name}: ${size} bytes (limit ${GLIMR_COM_MAX})")
  return()
endif()

# Real-mode DOS build of the shared code with the host g++ in -m16 freestanding mode. -O2 rather
# than -Os: the drawing loops run faster by a few per cent for about 1 KB; alignment padding buys
# nothing on these CPUs.
set(GLIMR_M16_FLAGS
    -m16 -march=i386 -mtune=i386 -O2 -falign-functions=1 -falign-jumps=1 -falign-loops=1
    -falign-labels=1 -std=c++20 -ffreestanding -fno-exceptions -fno-rtti -nostdlib
    -fno-pic -fno-pie -fno-stack-protector -fno-asynchronous-unwind-tables -fno-unwind-tables
    -fno-threadsafe-statics -fno-delete-null-pointer-checks -mpreferred-stack-boundary=2 -fno-builtin
    -ffunction-sections -fdata-sections --param=min-pagesize=0 -mgeneral-regs-only
    -Wall -Wextra -Werror -DGLIMR_DOS=1)

# The real-mode flags are g++'s: with another host compiler (clang for a check build) the DOS side is
# still compiled by g++.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(GLIMR_M16_CXX ${CMAKE_CXX_COMPILER})
else()
  find_program(GLIMR_M16_CXX NAMES g++)
endif()

# glimr_m16_objects(<target> <out-var> <sources...>): compiles each source (relative to the project
# root) into a real-mode object; <out-var> receives the object paths; <target> builds them all.
function(glimr_m16_objects target out_var)
  set(objects)
  foreach(src IN LISTS ARGN)
    get_filename_component(abs "${src}" ABSOLUTE BASE_DIR "${PROJECT_SOURCE_DIR}")
    file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}" "${abs}")
    string(REPLACE "/" "_" flat "${rel}")
    set(obj "${CMAKE_BINARY_DIR}/m16/${target}/${flat}.o")
    add_custom_command(
      OUTPUT "${obj}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/m16/${target}"
      COMMAND ${GLIMR_M16_CXX} ${GLIMR_M16_FLAGS} -I${PROJECT_SOURCE_DIR} -I${PROJECT_BINARY_DIR}/include -MD -MF "${obj}.d"
              -c "${abs}" -o "${obj}"
      DEPENDS "${abs}"
      DEPFILE "${obj}.d"
      COMMENT "m16 ${rel}"
      VERBATIM)
    list(APPEND objects "${obj}")
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${objects})
  set(${out_var} ${objects} PARENT_SCOPE)
endfunction()

# glimr_m16_part(<PART> <sources...>): the real-mode objects of one part of the shared code (CORE,
# GLYPHS, PANEL, ...), for any .COM in any folder to link with glimr_m16_program(... PARTS <PART>).
function(glimr_m16_part part)
  string(TOLOWER "glimr_${part}_m16" target)
  glimr_m16_objects(${target} objects ${ARGN})
  set_property(GLOBAL PROPERTY GLIMR_${part}_M16_OBJECTS ${objects})
  set_property(GLOBAL PROPERTY GLIMR_${part}_M16_TARGET ${target})
endfunction()

# The real-mode run-time every .COM links: start-up code, the interrupt-call helper, the library
# routines g++ calls, and the real machine seam (dos/machine.h). Paths relative to the project root.
set(GLIMR_DOS_RT_SOURCES
    dos/rt/crt0.S dos/rt/intcall.S dos/rt/libc.cpp dos/rt/machine_real.cpp dos/rt/services.cpp)
set(GLIMR_DOS_COM_LD "${CMAKE_CURRENT_LIST_DIR}/../dos/rt/com.ld")
get_filename_component(GLIMR_DOS_COM_LD "${GLIMR_DOS_COM_LD}" ABSOLUTE)
set(GLIMR_M16_LIST_FILE "${CMAKE_CURRENT_LIST_FILE}")
# A .COM holds at most FFFFh - 100h bytes, and the stack needs the top of the segment.
set(GLIMR_COM_SIZE_LIMIT 61440)

# glimr_m16_program(<name> [LINKER_SCRIPT <ld>] [MAX_SIZE <bytes>] [SOURCES <src...>]
#                   [OBJECTS <m16 objects...>] [PARTS <parts...>] [NO_RUNTIME])
# Builds ${CMAKE_BINARY_DIR}/<name>.com (target <name>, in ALL) from the sources (compiled with
# glimr_m16_objects, .cpp and .S alike), already compiled real-mode objects, the parts of the shared
# code named in PARTS (glimr_m16_part) and, unless NO_RUNTIME, GLIMR_DOS_RT_SOURCES. The linker script
# defaults to dos/rt/com.ld, MAX_SIZE to GLIMR_COM_SIZE_LIMIT; a larger image fails the build.
# The ELF and a link map are kept in ${CMAKE_BINARY_DIR}/m16/<name>.{elf,map}.
function(glimr_m16_program name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "NO_RUNTIME" "LINKER_SCRIPT;MAX_SIZE" "SOURCES;OBJECTS;PARTS")
  if(NOT arg_LINKER_SCRIPT)
    set(arg_LINKER_SCRIPT "${GLIMR_DOS_COM_LD}")
  endif()
  get_filename_component(script "${arg_LINKER_SCRIPT}" ABSOLUTE BASE_DIR "${PROJECT_SOURCE_DIR}")
  if(NOT arg_MAX_SIZE)
    set(arg_MAX_SIZE ${GLIMR_COM_SIZE_LIMIT})
  endif()
  set(sources ${arg_SOURCES})
  if(NOT arg_NO_RUNTIME)
    list(APPEND sources ${GLIMR_DOS_RT_SOURCES})
  endif()
  glimr_m16_objects(${name}_m16 objects ${sources})
  list(APPEND objects ${arg_OBJECTS})
  set(part_targets)
  foreach(part IN LISTS arg_PARTS)
    get_property(part_objects GLOBAL PROPERTY GLIMR_${part}_M16_OBJECTS)
    get_property(part_target GLOBAL PROPERTY GLIMR_${part}_M16_TARGET)
    if(NOT part_objects)
      message(FATAL_ERROR "${name}.com: no real-mode objects of part ${part} (glimr_m16_part)")
    endif()
    list(APPEND objects ${part_objects})
    list(APPEND part_targets ${part_target})
  endforeach()
  find_program(GLIMR_LD NAMES ld REQUIRED)
  find_program(GLIMR_OBJCOPY NAMES objcopy REQUIRED)
  set(elf "${CMAKE_BINARY_DIR}/m16/${name}.elf")
  set(com "${CMAKE_BINARY_DIR}/${name}.com")
  add_custom_command(
    OUTPUT "${com}"
    BYPRODUCTS "${elf}" "${CMAKE_BINARY_DIR}/m16/${name}.map"
    COMMAND ${GLIMR_LD} -m elf_i386 --gc-sections -z noexecstack --no-warn-rwx-segments -T "${script}" -Map "${CMAKE_BINARY_DIR}/m16/${name}.map"
            -o "${elf}" ${objects}
    COMMAND ${GLIMR_OBJCOPY} -O binary "${elf}" "${com}"
    COMMAND ${CMAKE_COMMAND} -DGLIMR_COM_FILE=${com} -DGLIMR_COM_MAX=${arg_MAX_SIZE}
            -P "${GLIMR_M16_LIST_FILE}"
    DEPENDS ${objects} "${script}"
    COMMENT "link ${name}.com"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS "${com}")
  add_dependencies(${name} ${name}_m16 ${part_targets})
endfunction()
