# The zip, checked unzipped. 32-bit programs are built and linked but not
# run: Wine runs them only through its 32-bit loader, and machines whose
# kernel refuses 32-bit code (SCANWIRE_RUN_32BIT_PROGRAMS OFF) cannot.
option(SCANWIRE_RUN_32BIT_PROGRAMS "Run the 32-bit Windows build's programs under Wine" OFF)
set(zip_run --run)
if(SCANWIRE_WINDOWS_ARCH STREQUAL x86 AND NOT SCANWIRE_RUN_32BIT_PROGRAMS)
  set(zip_run "")
endif()
add_test(NAME windows_zip_serves_mingw_and_msvc_hosts
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/check_windows_zip.sh ${SCANWIRE_WINDOWS_ZIP} ${SCANWIRE_WINDOWS_ARCH}
          ${PROJECT_SOURCE_DIR} ${CMAKE_OBJDUMP} ${zip_run})
set_tests_properties(windows_zip_serves_mingw_and_msvc_hosts PROPERTIES TIMEOUT 300 LABELS package)
