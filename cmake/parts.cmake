# Which optional parts this machine can build. A part left out (an option off, a tool or a library
# missing) says so in one line at the end of the configure step, so that a build without it is never
# mistaken for a whole one.

# glimr_skipped(<part> <reason>)
function(glimr_skipped part reason)
  set_property(GLOBAL APPEND PROPERTY GLIMR_SKIPPED_PARTS "${part} (${reason})")
endfunction()

function(glimr_report_skipped)
  get_property(parts GLOBAL PROPERTY GLIMR_SKIPPED_PARTS)
  foreach(part IN LISTS parts)
    message(NOTICE "Skipped: ${part}")
  endforeach()
endfunction()

# A machine set up for the window and the demo only (scripts/install-deps.sh without --test) has no
# GoogleTest: it builds the programs and says that the tests are left out.
if(BUILD_TESTING)
  find_package(GTest QUIET)
  if(NOT GTest_FOUND)
    set(BUILD_TESTING OFF)
    set(glimr_tests_skipped ON)
    glimr_skipped("the tests" "GoogleTest not found: sh scripts/install-deps.sh --test installs it")
  endif()
endif()

# The window program and everything drawn on its canvas need Qt 6.
set(glimr_window_part "glimrw and the tests of its Qt front-end")
if(GLIMR_WINDOW)
  set(glimr_qt_components Gui Widgets SerialPort Network)
  if(BUILD_TESTING)
    list(APPEND glimr_qt_components Test)
  endif()
  find_package(Qt6 6.2 QUIET COMPONENTS ${glimr_qt_components})
  if(NOT Qt6_FOUND)
    set(GLIMR_WINDOW OFF)
    list(JOIN glimr_qt_components ", " glimr_qt_list)
    glimr_skipped("${glimr_window_part}" "Qt 6 with ${glimr_qt_list} not found")
  endif()
else()
  glimr_skipped("${glimr_window_part}" "GLIMR_WINDOW is OFF")
endif()

# glimrd.com: the host g++ must compile for real mode against the i386 headers.
if(GLIMR_DOS)
  set(glimr_m16_probe ${CMAKE_BINARY_DIR}/CMakeFiles/glimr_m16_probe.cpp)
  file(WRITE ${glimr_m16_probe} "#include <cstdint>\nstd::uint16_t Probe(std::uint16_t v) { return v + 1; }\n")
  execute_process(COMMAND ${GLIMR_M16_CXX} -m16 -ffreestanding -std=c++20 -c ${glimr_m16_probe}
                          -o ${CMAKE_BINARY_DIR}/CMakeFiles/glimr_m16_probe.o
                  RESULT_VARIABLE glimr_m16_result OUTPUT_QUIET ERROR_QUIET)
  if(NOT glimr_m16_result EQUAL 0)
    set(GLIMR_DOS OFF)
    glimr_skipped("glimrd.com and its DOSBox tests" "g++ cannot compile with -m16: install g++-12-multilib")
  endif()
else()
  glimr_skipped("glimrd.com and its DOSBox tests" "GLIMR_DOS is OFF")
endif()

# The slow tests run DOSBox and the window under a private X server.
if(BUILD_TESTING AND GLIMR_DOSBOX_TESTS)
  find_program(GLIMR_DOSBOX_PROGRAM dosbox)
  find_program(GLIMR_XVFB_PROGRAM Xvfb)
  if(NOT GLIMR_DOSBOX_PROGRAM OR NOT GLIMR_XVFB_PROGRAM)
    set(GLIMR_DOSBOX_TESTS OFF)
    glimr_skipped("the DOSBox and Xvfb tests" "dosbox or Xvfb not found")
  endif()
elseif(BUILD_TESTING)
  glimr_skipped("the DOSBox and Xvfb tests" "GLIMR_DOSBOX_TESTS is OFF")
endif()
