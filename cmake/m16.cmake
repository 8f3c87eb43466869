# Real-mode DOS build of the shared code with the host g++ in -m16 freestanding mode.
set(GLIMR_M16_FLAGS
    -m16 -march=i386 -mtune=i386 -Os -std=c++20 -ffreestanding -fno-exceptions -fno-rtti -nostdlib
    -fno-pic -fno-pie -fno-stack-protector -fno-asynchronous-unwind-tables -fno-unwind-tables
    -fno-threadsafe-statics -fno-delete-null-pointer-checks -mpreferred-stack-boundary=2 -fno-builtin
    -ffunction-sections -fdata-sections --param=min-pagesize=0 -mgeneral-regs-only
    -Wall -Wextra -Werror -DGLIMR_DOS=1)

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
      COMMAND ${CMAKE_CXX_COMPILER} ${GLIMR_M16_FLAGS} -I${PROJECT_SOURCE_DIR} -MD -MF "${obj}.d"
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
