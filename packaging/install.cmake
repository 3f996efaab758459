# What `cmake --install` puts under the prefix, in five components that
# become the five Debian packages:
#   runtime      libscanwire.so.0 and the udev rule
#   development  the header, the libscanwire.so link, the CMake package, scanwire.pc
#   tools        scanwire, scanwire-sim and scanwire-print-scans
#   python       the Python module scanwire
#   bench        scanbench, its desktop entry and icon
include(GNUInstallDirs)  # LIBDIR chosen in install_dirs.cmake
include(${CMAKE_CURRENT_LIST_DIR}/cmake_package.cmake)

set(scanwire_packaging_dir ${CMAKE_CURRENT_LIST_DIR})
set(scanwire_packaging_out ${PROJECT_BINARY_DIR}/packaging)

# The header's version macros must say what the project says.
file(STRINGS ${PROJECT_SOURCE_DIR}/scanwire/include/scanwire/scanwire.h header_version
     REGEX "^#define SCANWIRE_VERSION_STRING ")
if(NOT header_version MATCHES "\"${PROJECT_VERSION}\"")
  message(FATAL_ERROR "scanwire.h says ${header_version}, the project ${PROJECT_VERSION}")
endif()

# Installed programs find the library through a path relative to
# themselves, so they run from any prefix (and Debian's lintian accepts it).
file(RELATIVE_PATH lib_from_bin /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${CMAKE_INSTALL_LIBDIR})
set(scanwire_program_rpath "$ORIGIN/${lib_from_bin}")

# The example host, installed under a name that says whose it is.
add_executable(scanwire-print-scans ${PROJECT_SOURCE_DIR}/examples/print_scans.c)
target_link_libraries(scanwire-print-scans PRIVATE scanwire)
set_target_properties(scanwire-print-scans PROPERTIES INSTALL_RPATH "${scanwire_program_rpath}")
# The command reads through the scanner API's library alone.
set_target_properties(scanwire-cli PROPERTIES INSTALL_RPATH "${scanwire_program_rpath}")

# The library and its package files.
install(TARGETS scanwire EXPORT ScanwireTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/scanwire/include/scanwire/scanwire.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/scanwire COMPONENT development)
# The scanner API beside it, in the same packages.
install(TARGETS scanwire_scanners EXPORT ScanwireTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/scanwire/include/scanwire/scanwire_scanners.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/scanwire COMPONENT development)

scanwire_install_cmake_package(DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Scanwire COMPONENT development)

# pkg-config finds the prefix from the file's own place, so the file is
# right under whatever prefix `cmake --install --prefix` is given.
file(RELATIVE_PATH prefix_from_pc_dir /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" prefix_from_pc_dir "${prefix_from_pc_dir}")
configure_file(${scanwire_packaging_dir}/scanwire.pc.in ${scanwire_packaging_out}/scanwire.pc @ONLY)
install(FILES ${scanwire_packaging_out}/scanwire.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
install(FILES ${PROJECT_SOURCE_DIR}/examples/print_scans.c
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/libscanwire-dev/examples COMPONENT development)

# udev reads lib/udev/rules.d under /usr and /usr/local; the uaccess tag the
# rule sets is applied by 73-seat-late.rules, so the rule's name sorts first.
install(FILES ${PROJECT_SOURCE_DIR}/udev/70-scanwire.rules
  DESTINATION lib/udev/rules.d COMPONENT runtime)

# The programs.
# scanwire links the library's objects statically (see tools/scanwire/).
install(TARGETS scanwire-cli scanwire-sim scanwire-print-scans RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  COMPONENT tools)

# The Python module, pure Python: it loads libscanwire.so.0 at run time.
# Debian's python3 searches lib/python3/dist-packages under /usr; under
# another prefix, PYTHONPATH names the directory.
set(SCANWIRE_PYTHON_DIR lib/python3/dist-packages CACHE STRING
  "Where the Python module goes, relative to the prefix")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/python/scanwire DESTINATION ${SCANWIRE_PYTHON_DIR}
  COMPONENT python FILES_MATCHING PATTERN "*.py" PATTERN "py.typed" PATTERN "__pycache__" EXCLUDE)
if(TARGET scanbench)
  set_target_properties(scanbench PROPERTIES INSTALL_RPATH "${scanwire_program_rpath}")
  install(TARGETS scanbench RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT bench)
  install(FILES ${scanwire_packaging_dir}/scanbench.desktop
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications COMPONENT bench)
  install(FILES ${scanwire_packaging_dir}/scanbench.svg
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps COMPONENT bench)
endif()

# Manual pages and each package's copyright and changelog, compressed as
# Debian wants them (gzip -9n: no name or time inside, so builds repeat).
function(scanwire_gzip source output)
  add_custom_command(OUTPUT ${output}
    COMMAND sh -c "gzip -9n -c \"$0\" > \"$1\"" ${source} ${output}
    DEPENDS ${source} VERBATIM)
endfunction()

set(scanwire_gzipped "")
foreach(page scanwire.1 scanwire-sim.1 scanwire-print-scans.1 scanbench.1)
  scanwire_gzip(${scanwire_packaging_dir}/man/${page} ${scanwire_packaging_out}/man/${page}.gz)
  list(APPEND scanwire_gzipped ${scanwire_packaging_out}/man/${page}.gz)
endforeach()
scanwire_gzip(${scanwire_packaging_dir}/debian/changelog ${scanwire_packaging_out}/changelog.Debian.gz)
list(APPEND scanwire_gzipped ${scanwire_packaging_out}/changelog.Debian.gz)
add_custom_target(scanwire_packaging_files ALL DEPENDS ${scanwire_gzipped})

install(FILES ${scanwire_packaging_out}/man/scanwire.1.gz
              ${scanwire_packaging_out}/man/scanwire-sim.1.gz
              ${scanwire_packaging_out}/man/scanwire-print-scans.1.gz
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
if(TARGET scanbench)
  install(FILES ${scanwire_packaging_out}/man/scanbench.1.gz
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT bench)
endif()

set(scanwire_package_of_runtime libscanwire0)
set(scanwire_package_of_development libscanwire-dev)
set(scanwire_package_of_tools scanwire-tools)
set(scanwire_package_of_python python3-scanwire)
set(scanwire_package_of_bench scanbench)
set(scanwire_components runtime development tools python)
if(TARGET scanbench)
  list(APPEND scanwire_components bench)
endif()
foreach(component IN LISTS scanwire_components)
  install(FILES ${scanwire_packaging_dir}/debian/copyright ${scanwire_packaging_out}/changelog.Debian.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${scanwire_package_of_${component}}
    COMPONENT ${component})
endforeach()
