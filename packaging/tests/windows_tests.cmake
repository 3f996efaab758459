# The zip, checked unzipped; its hosts then run under Wine, 32-bit ones
# where this machine runs 32-bit programs (the check asks it).
add_test(NAME windows_zip_serves_mingw_and_msvc_hosts
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/check_windows_zip.sh ${SCANWIRE_WINDOWS_ZIP} ${SCANWIRE_WINDOWS_ARCH}
          ${PROJECT_SOURCE_DIR} ${CMAKE_OBJDUMP} --run)
set_tests_properties(windows_zip_serves_mingw_and_msvc_hosts PROPERTIES TIMEOUT 300 LABELS package)
