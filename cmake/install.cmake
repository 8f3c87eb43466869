# What `cmake --install` puts in place, and the packages CPack makes of it (`cpack` in the build
# folder: a .deb on Linux). Included at the end of the top-level CMakeLists.txt, once every program
# target exists; a program this build skipped is simply not installed.
include(GNUInstallDirs)

# The programs a user runs, each with the one line its manual page starts with. glimr-replay runs
# glimr-replay-vga from its own folder, so both go to bin/.
set(glimr_programs
    glimrw "emulate a serial-attached character LCD module in a window"
    glimr-replay "run a byte stream through the emulated LCD module, without a window"
    glimr-replay-vga "run a byte stream through the emulated LCD module as the DOS program draws it"
    glimr-play "play a recorded host session to an LCD module on a serial line or TCP port"
    glimr-demo "play a demonstration show to an LCD module on a serial line or TCP port")

set(glimr_installed)
set(glimr_summaries)
while(glimr_programs)
  list(POP_FRONT glimr_programs program summary)
  if(TARGET ${program})
    list(APPEND glimr_installed ${program})
    list(APPEND glimr_summaries "${summary}")
  endif()
endwhile()
if(glimr_installed)
  install(TARGETS ${glimr_installed} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# Manual pages, made from each program's own --help (cmake/manpage.py), so they cannot drift.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(glimr_see_also ${glimr_installed})
if(TARGET glimrd)
  list(APPEND glimr_see_also glimrd)
endif()
list(JOIN glimr_see_also "," glimr_see_also)
set(glimr_man_pages)
# A cross build's programs run under its emulator, and without one make no pages.
set(glimr_paged_programs ${glimr_installed})
set(glimr_page_emulator)
if(CMAKE_CROSSCOMPILING_EMULATOR)
  set(glimr_page_emulator --emulator=${CMAKE_CROSSCOMPILING_EMULATOR})
elseif(CMAKE_CROSSCOMPILING)
  set(glimr_paged_programs)
endif()
foreach(program IN LISTS glimr_paged_programs)
  list(FIND glimr_installed ${program} index)
  list(GET glimr_summaries ${index} summary)
  set(page ${PROJECT_BINARY_DIR}/man/${program}.1.gz)
  add_custom_command(
    OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/cmake/manpage.py --program $<TARGET_FILE:${program}>
            ${glimr_page_emulator}
            --name ${program} --summary ${summary} --version ${PROJECT_VERSION} --see-also ${glimr_see_also}
            --out ${page}
    DEPENDS ${program} ${PROJECT_SOURCE_DIR}/cmake/manpage.py
    COMMENT "manual page ${program}(1)"
    VERBATIM)
  list(APPEND glimr_man_pages ${page})
endforeach()
if(glimr_man_pages)
  add_custom_target(glimr_man_pages ALL DEPENDS ${glimr_man_pages})
  install(FILES ${glimr_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
if(BUILD_TESTING AND glimr_man_pages)
  set(pairs)
  foreach(program IN LISTS glimr_installed)
    list(APPEND pairs $<TARGET_FILE:${program}> ${PROJECT_BINARY_DIR}/man/${program}.1.gz)
  endforeach()
  add_test(NAME man_pages_follow_the_help
           COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tests/man/check_man_pages.py ${pairs})
  set_tests_properties(man_pages_follow_the_help PROPERTIES LABELS unit)
endif()

# glimr_gzip(<file> <destination>): installs <file>.gz, compressed at build time without a timestamp.
function(glimr_gzip file destination)
  get_filename_component(name ${file} NAME)
  add_custom_command(OUTPUT ${file}.gz
    COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/cmake/manpage.py --gzip ${file} --out ${file}.gz
    DEPENDS ${file} ${PROJECT_SOURCE_DIR}/cmake/manpage.py VERBATIM)
  add_custom_target(glimr_gzip_${name} ALL DEPENDS ${file}.gz)
  install(FILES ${file}.gz DESTINATION ${destination})
endfunction()

# The DOS program is data for a DOS machine (or DOSBox), not a program of this system. Its manual
# page is written by hand (it has no --help); tests/man checks that it carries glimrd's help text.
# The page is made (and checked) in every build, whether or not this one makes glimrd.com.
set(GLIMRD_MAN_PAGE ${PROJECT_BINARY_DIR}/man/glimrd.1)
configure_file(${PROJECT_SOURCE_DIR}/packaging/glimrd.1.in ${GLIMRD_MAN_PAGE} @ONLY)
if(TARGET glimrd)
  install(FILES ${PROJECT_BINARY_DIR}/glimrd.com DESTINATION ${CMAKE_INSTALL_DATADIR}/glimr)
  glimr_gzip(${GLIMRD_MAN_PAGE} ${CMAKE_INSTALL_MANDIR}/man1)
endif()
# The launcher that runs it in DOSBox (glimrd's manual page shows it), with what it runs: the DOSBox
# configuration script beside glimrd.com and the relay in the package's own lib folder.
if(TARGET glimrd AND TARGET glimr-relay)
  install(PROGRAMS ${PROJECT_SOURCE_DIR}/scripts/glimrd-dosbox.sh DESTINATION ${CMAKE_INSTALL_BINDIR}
          RENAME glimrd-dosbox)
  install(PROGRAMS ${PROJECT_SOURCE_DIR}/scripts/dosbox-conf.sh DESTINATION ${CMAKE_INSTALL_DATADIR}/glimr)
  install(TARGETS glimr-relay RUNTIME DESTINATION lib/glimr)  # where the launcher looks, under any prefix
  configure_file(${PROJECT_SOURCE_DIR}/packaging/glimrd-dosbox.1 ${PROJECT_BINARY_DIR}/man/glimrd-dosbox.1 COPYONLY)
  glimr_gzip(${PROJECT_BINARY_DIR}/man/glimrd-dosbox.1 ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# The window program's desktop entry and icons (glimrw names the entry as its desktop file).
if(TARGET glimrw)
  install(FILES ${PROJECT_SOURCE_DIR}/win/qt/glimrw.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/win/glimrw.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps)
  install(FILES ${PROJECT_SOURCE_DIR}/win/glimrw-48.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps
          RENAME glimrw.png)
  install(FILES ${PROJECT_SOURCE_DIR}/win/glimrw.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()

# The Python package (python/glimr: the test display and its pytest plugin) for the system Python, with the
# metadata that names it and its pytest11 entry point (both read from python/pyproject.toml), so pytest
# finds the fixture as it finds a pip-installed one.
set(GLIMR_PYTHON_DIR lib/python3/dist-packages CACHE STRING
    "where the Python package goes, under the prefix (Debian's folder of the system Python's packages)")
file(GLOB glimr_python_modules CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/python/glimr/*.py)
install(FILES ${glimr_python_modules} DESTINATION ${GLIMR_PYTHON_DIR}/glimr)
set(glimr_pyproject ${PROJECT_SOURCE_DIR}/python/pyproject.toml)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${glimr_pyproject})
file(STRINGS ${glimr_pyproject} glimr_python_summary REGEX "^description = ")
string(REGEX REPLACE "^description = \"(.*)\"$" "\\1" glimr_python_summary "${glimr_python_summary}")
file(STRINGS ${glimr_pyproject} glimr_python_entry REGEX "^[a-z]+ = \"glimr\\.[a-z_]+\"$")
string(REPLACE "\"" "" glimr_python_entry "${glimr_python_entry}")
set(glimr_dist_info ${PROJECT_BINARY_DIR}/python/glimr-${PROJECT_VERSION}.dist-info)
file(WRITE ${glimr_dist_info}/METADATA
     "Metadata-Version: 2.1\nName: glimr\nVersion: ${PROJECT_VERSION}\nSummary: ${glimr_python_summary}\n")
file(WRITE ${glimr_dist_info}/entry_points.txt "[pytest11]\n${glimr_python_entry}\n")
file(WRITE ${glimr_dist_info}/top_level.txt "glimr\n")
install(DIRECTORY ${glimr_dist_info} DESTINATION ${GLIMR_PYTHON_DIR})

# Licences: the project's (MIT) and the font-derived data's own (CC BY-SA 4.0), in Debian's form.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${PROJECT_SOURCE_DIR}/LICENSE
              ${PROJECT_SOURCE_DIR}/README.md
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/glimr)

# --- Packages ---
set(CPACK_PACKAGE_CONTACT "The Glimr developers <glimr@example.org>")
# The build's date (or SOURCE_DATE_EPOCH's), in the changelog's form.
string(TIMESTAMP GLIMR_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${PROJECT_BINARY_DIR}/packaging/changelog @ONLY)
glimr_gzip(${PROJECT_BINARY_DIR}/packaging/changelog ${CMAKE_INSTALL_DATAROOTDIR}/doc/glimr)

# The Windows program, where this build makes it: a zip of glimrw.exe (x86-64) with the DOS program, a
# short read-me and the licences (cmake --build build --target package_win32).
if(GLIMR_WIN32_EXE AND TARGET glimrd)
  set(zip_name glimr-${PROJECT_VERSION}-windows-x86-64)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/README-windows.txt ${PROJECT_BINARY_DIR}/packaging/README.txt @ONLY
                 NEWLINE_STYLE CRLF)
  set(zip_dir ${PROJECT_BINARY_DIR}/package-win32/${zip_name})
  add_custom_target(package_win32
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${zip_dir}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${zip_dir}
    COMMAND ${CMAKE_COMMAND} -E copy ${GLIMR_WIN32_EXE} ${PROJECT_BINARY_DIR}/glimrd.com
            ${PROJECT_SOURCE_DIR}/LICENSE ${zip_dir}
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/packaging/copyright ${zip_dir}/COPYRIGHT.txt
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_BINARY_DIR}/packaging/README.txt ${zip_dir}/README.txt
    COMMAND ${CMAKE_COMMAND} -E chdir ${PROJECT_BINARY_DIR}/package-win32
            ${CMAKE_COMMAND} -E tar cf ${PROJECT_BINARY_DIR}/${zip_name}.zip --format=zip ${zip_name}
    DEPENDS glimrw_win32 glimrd
    COMMENT "${zip_name}.zip: glimrw.exe, glimrd.com, README.txt and the licences"
    VERBATIM)
endif()

set(CPACK_PACKAGE_NAME glimr)
set(CPACK_PACKAGE_VENDOR "The Glimr developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "emulator of a serial-attached character LCD module")
# Debian's form: lines of at most 80 characters.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Glimr takes the byte stream a host program sends to a serial character LCD"
  "module (16, 20 or 40 columns by 2 or 4 rows, user glyphs, bar graphs, large"
  "digits) and draws the panel dot by dot, so that LCD host software can be"
  "developed and tested without the hardware. glimrw shows it in a window on a"
  "serial device, a virtual serial port or a TCP port; glimr-replay runs recorded"
  "streams without a window, for continuous integration; glimr-play and"
  "glimr-demo play to a module. The DOS program is in /usr/share/glimr.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_IGNORE_FILES "/build.*/" "/\\\\.git/")
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # glimr_VERSION_ARCH.deb
  set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
  # The libraries come from the programs themselves; the window's captions need Liberation Sans; the
  # Python package is the system Python's.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "python3")
  if(TARGET glimrw)
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", fonts-liberation2")
  endif()
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "dosbox, python3-pytest")
endif()
include(CPack)
