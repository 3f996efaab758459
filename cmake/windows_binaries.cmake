# What every Windows .exe and .dll of the build carries:
#   - a version resource (file and product version, product name, a
#     description, the copyright), which Explorer's Properties, installers
#     and support staff read;
#   - with clang and lld (the mingw-w64 toolchain files), a PDB beside it,
#     named <target>.pdb, that Visual Studio and WinDbg read; the binary's
#     CodeView entry names it by its file name alone, so it is found beside
#     the binary wherever both are copied.
#
# scanwire_add_version_resource(TARGET "description" [VERSION a.b.c.d]
# [INTERNAL_NAME name]) gives a target its version resource, by default
# with the kit's version and the file's base name; a program that has a
# version of its own (the bench) says so. A target that has its own .rc (an
# icon, a manifest) may call it too, as long as that .rc holds no
# VERSIONINFO of its own.
# scanwire_finish_windows_binaries(), called once at the end of the top
# directory, gives every other .exe and .dll a version resource with a
# description made from its name, and every one its PDB. Elsewhere both
# do nothing.
include_guard(GLOBAL)

set(SCANWIRE_AUTHORS "the Scanwire authors")
# clang in mingw mode links with lld (the toolchain files say so), which
# writes the PDB from the objects' CodeView.
set(SCANWIRE_WRITES_PDB OFF)
if(WIN32 AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND NOT MSVC)
  set(SCANWIRE_WRITES_PDB ON)
endif()
set(SCANWIRE_COPYRIGHT "Copyright (c) 2026-2027 ${SCANWIRE_AUTHORS}. MIT licence.")

function(scanwire_add_version_resource target description)
  if(NOT WIN32)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "VERSION;INTERNAL_NAME" "")
  set(version "${PROJECT_VERSION}.0")
  if(arg_VERSION)
    set(version "${arg_VERSION}")
  endif()
  string(REPLACE "." "," SCANWIRE_RC_VERSION_COMMAS "${version}")
  string(REGEX REPLACE "\\.0$" "" SCANWIRE_RC_VERSION "${version}")
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(SCANWIRE_RC_FILE_TYPE VFT_APP)
  elseif(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
    set(SCANWIRE_RC_FILE_TYPE VFT_DLL)
  else()
    message(FATAL_ERROR "scanwire_add_version_resource: ${target} is a ${type}, neither a program nor a DLL")
  endif()
  get_target_property(existing ${target} SCANWIRE_VERSION_RESOURCE)
  if(existing)
    message(FATAL_ERROR "scanwire_add_version_resource: ${target} has its version resource already")
  endif()
  # windres reads the description as C text: quotes and backslashes escaped.
  string(REPLACE "\\" "\\\\" description "${description}")
  string(REPLACE "\"" "\\\"" SCANWIRE_RC_DESCRIPTION "${description}")
  set(SCANWIRE_RC_INTERNAL_NAME "$<TARGET_FILE_BASE_NAME:${target}>")
  if(arg_INTERNAL_NAME)
    set(SCANWIRE_RC_INTERNAL_NAME "${arg_INTERNAL_NAME}")
  endif()
  set(SCANWIRE_RC_FILE_NAME "$<TARGET_FILE_NAME:${target}>")
  file(READ ${PROJECT_SOURCE_DIR}/cmake/windows/version.rc.in template)
  string(CONFIGURE "${template}" content @ONLY)
  set(rc ${PROJECT_BINARY_DIR}/version-resources/${target}.rc)
  file(GENERATE OUTPUT ${rc} CONTENT "${content}" TARGET ${target})
  set_source_files_properties(${rc} TARGET_DIRECTORY ${target} PROPERTIES GENERATED ON)
  target_sources(${target} PRIVATE ${rc})
  set_property(TARGET ${target} PROPERTY SCANWIRE_VERSION_RESOURCE ${rc})
endfunction()

# Every target defined in DIRECTORY and below.
function(scanwire_collect_targets directory out)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    scanwire_collect_targets(${subdirectory} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(scanwire_finish_windows_binaries)
  if(NOT WIN32)
    return()
  endif()
  scanwire_collect_targets(${PROJECT_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$")
      continue()
    endif()
    get_target_property(existing ${target} SCANWIRE_VERSION_RESOURCE)
    if(NOT existing)
      scanwire_add_version_resource(${target} "Scanwire ${target}")
    endif()
    if(SCANWIRE_WRITES_PDB)
      target_link_options(${target} PRIVATE
        "-Wl,--pdb=$<TARGET_FILE_DIR:${target}>/${target}.pdb" "-Wl,--Xlink=-pdbaltpath:%_PDB%")
    endif()
  endforeach()
endfunction()

# scanwire_install_pdbs(TARGETS target... DESTINATION dir): the PDB of each
# target, to go beside the binary: it keeps what an installation that strips
# (the Windows zip) takes out.
function(scanwire_install_pdbs)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "DESTINATION" "TARGETS")
  if(SCANWIRE_WRITES_PDB)
    foreach(target IN LISTS arg_TARGETS)
      install(FILES "$<TARGET_FILE_DIR:${target}>/${target}.pdb" DESTINATION ${arg_DESTINATION})
    endforeach()
  endif()
endfunction()
