# scanwire_install_cmake_package(DESTINATION dir [COMPONENT name])
# The CMake package find_package(Scanwire) reads: the exported targets, the
# config file and the version file. The major version is the soname's: a
# program built against 0.x runs with any 0.y.
include(CMakePackageConfigHelpers)

function(scanwire_install_cmake_package)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "DESTINATION;COMPONENT" "")
  set(component "")
  if(arg_COMPONENT)
    set(component COMPONENT ${arg_COMPONENT})
  endif()
  set(out ${PROJECT_BINARY_DIR}/packaging)
  install(EXPORT ScanwireTargets NAMESPACE Scanwire:: DESTINATION ${arg_DESTINATION} ${component})
  configure_package_config_file(${PROJECT_SOURCE_DIR}/packaging/ScanwireConfig.cmake.in
    ${out}/ScanwireConfig.cmake INSTALL_DESTINATION ${arg_DESTINATION})
  write_basic_package_version_file(${out}/ScanwireConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${out}/ScanwireConfig.cmake ${out}/ScanwireConfigVersion.cmake
    DESTINATION ${arg_DESTINATION} ${component})
endfunction()
