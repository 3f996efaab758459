# The Windows zip, one per architecture, made by CPack:
#   scanwire-<version>-windows-<x64|x86>.zip
#     bin/      scanwire.dll, the scanwire command, scanwire-sim.exe, the
#               example host and scanbench.exe, the test bench, stripped,
#               each with its PDB beside it
#     lib/      scanwire.lib and scanwire-scanners.lib (MSVC),
#               libscanwire.dll.a and libscanwire-scanners.dll.a (mingw) and
#               the CMake package, so find_package(Scanwire) works from the folder
#     include/  scanwire/scanwire.h
#     LICENSE, README.txt, examples/print_scans.c
# `cmake --build --preset windows` writes it into the build directory.
include(${CMAKE_CURRENT_LIST_DIR}/cmake_package.cmake)

set(scanwire_packaging_dir ${CMAKE_CURRENT_LIST_DIR})
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(SCANWIRE_WINDOWS_ARCH x86)
else()
  set(SCANWIRE_WINDOWS_ARCH x64)
endif()

install(TARGETS scanwire EXPORT ScanwireTargets
  RUNTIME DESTINATION bin ARCHIVE DESTINATION lib INCLUDES DESTINATION include)
scanwire_install_pdbs(TARGETS scanwire DESTINATION bin)
install(FILES $<TARGET_LINKER_FILE_DIR:scanwire>/scanwire.lib DESTINATION lib)
install(FILES ${PROJECT_SOURCE_DIR}/scanwire/include/scanwire/scanwire.h DESTINATION include/scanwire)
# The scanner API's DLL, header and import libraries, mingw-w64's and MSVC's.
install(TARGETS scanwire_scanners EXPORT ScanwireTargets
  RUNTIME DESTINATION bin ARCHIVE DESTINATION lib INCLUDES DESTINATION include)
scanwire_install_pdbs(TARGETS scanwire_scanners DESTINATION bin)
install(FILES $<TARGET_LINKER_FILE_DIR:scanwire_scanners>/scanwire-scanners.lib DESTINATION lib)
install(FILES ${PROJECT_SOURCE_DIR}/scanwire/include/scanwire/scanwire_scanners.h DESTINATION include/scanwire)
set(scanwire_programs scanwire-sim)
if(TARGET scanwire-cli)
  list(APPEND scanwire_programs scanwire-cli)
endif()
if(TARGET scanbench)
  list(APPEND scanwire_programs scanbench)
endif()
# The example host under the name it has on Linux, built as such so that its
# PDB is named after it.
add_executable(scanwire-print-scans ${PROJECT_SOURCE_DIR}/examples/print_scans.c)
target_link_libraries(scanwire-print-scans PRIVATE scanwire)
scanwire_add_version_resource(scanwire-print-scans "Scanwire example host: prints what the scanner scans")
list(APPEND scanwire_programs scanwire-print-scans)
install(TARGETS ${scanwire_programs} RUNTIME DESTINATION bin)
scanwire_install_pdbs(TARGETS ${scanwire_programs} DESTINATION bin)
install(FILES ${PROJECT_SOURCE_DIR}/examples/print_scans.c DESTINATION examples)
install(FILES ${scanwire_packaging_dir}/windows/README.txt ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)

# With MSVC the package's config points the targets at scanwire.lib and
# scanwire-scanners.lib.
scanwire_install_cmake_package(DESTINATION lib/cmake/Scanwire)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME scanwire)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME scanwire-${PROJECT_VERSION}-windows-${SCANWIRE_WINDOWS_ARCH})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
# Stripped of the DWARF the C++ runtime's archives bring; the PDBs keep ours.
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
set(CPACK_OUTPUT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackConfig.cmake)
set(SCANWIRE_WINDOWS_ZIP ${PROJECT_BINARY_DIR}/${CPACK_PACKAGE_FILE_NAME}.zip)
include(CPack)  # (it leaves CPACK_PACKAGE_FILE_NAME naming the source package)

add_custom_command(OUTPUT ${SCANWIRE_WINDOWS_ZIP}
  COMMAND ${CMAKE_CPACK_COMMAND} --config ${PROJECT_BINARY_DIR}/CPackConfig.cmake -G ZIP
  DEPENDS scanwire ${scanwire_programs} ${scanwire_packaging_dir}/windows/README.txt ${PROJECT_SOURCE_DIR}/LICENSE
          ${PROJECT_SOURCE_DIR}/scanwire/include/scanwire/scanwire.h
  WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
  COMMENT "Writing the Windows zip")
add_custom_target(windows_package ALL DEPENDS ${SCANWIRE_WINDOWS_ZIP})

if(SCANWIRE_BUILD_TESTS)
  include(${scanwire_packaging_dir}/tests/windows_tests.cmake)
endif()
