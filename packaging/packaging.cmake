# Install rules, the CMake package, pkg-config file and Debian packages.
# Included last from the top-level CMakeLists.txt, once every target exists.
include(${CMAKE_CURRENT_LIST_DIR}/install.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/debian.cmake)
if(SCANWIRE_BUILD_TESTS)
  include(${CMAKE_CURRENT_LIST_DIR}/tests/tests.cmake)
endif()
