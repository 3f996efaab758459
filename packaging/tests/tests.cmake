# Install to a temporary prefix and build consumers against it; build the
# Debian packages and look inside them. Instrumented builds leave these
# out: a consumer built without the sanitizer cannot load their library.
if(CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  return()
endif()

add_test(NAME install_tree_serves_find_package_and_pkg_config_consumers
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/check_install.sh ${PROJECT_BINARY_DIR} ${CMAKE_INSTALL_LIBDIR}
          ${CMAKE_CURRENT_LIST_DIR}/consumer)
set_tests_properties(install_tree_serves_find_package_and_pkg_config_consumers PROPERTIES
  TIMEOUT 300 LABELS packaging)

add_test(NAME debian_packages_hold_their_files_and_pass_lintian
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/check_debs.sh ${PROJECT_BINARY_DIR} ${CMAKE_INSTALL_LIBDIR} ${PROJECT_VERSION}-1)
set_tests_properties(debian_packages_hold_their_files_and_pass_lintian PROPERTIES
  TIMEOUT 600 LABELS packaging)
