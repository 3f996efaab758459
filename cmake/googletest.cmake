# GoogleTest for the suites, and one way to register a suite.
#
# Native builds use Debian's installed GoogleTest; cross builds compile it
# from the sources Debian's googletest package ships, with the same compiler.
include_guard(GLOBAL)
# Included from the top directory, so that every suite below sees the targets.

if(CMAKE_CROSSCOMPILING)
  set(SCANWIRE_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources, for cross builds")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(${SCANWIRE_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
else()
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)

# scanwire_add_gtest(TARGET [TIMEOUT seconds])
# Natively every test case is a CTest test of its own. Under an emulator
# (Wine) each start costs a second of its own, so the suite is one test and
# its output lists the cases.
function(scanwire_add_gtest target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "TIMEOUT" "")
  if(CMAKE_CROSSCOMPILING)
    # A whole suite: TIMEOUT is per case natively, so allow it several times over.
    if(NOT arg_TIMEOUT)
      set(arg_TIMEOUT 60)
    endif()
    math(EXPR suite_timeout "${arg_TIMEOUT} * 5")
    add_test(NAME ${target} COMMAND ${target})
    set_tests_properties(${target} PROPERTIES TIMEOUT ${suite_timeout})
  elseif(arg_TIMEOUT)
    gtest_discover_tests(${target} PROPERTIES TIMEOUT ${arg_TIMEOUT} DISCOVERY_TIMEOUT 60)
  else()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
