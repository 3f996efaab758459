# Writes Scanwire.Net.VERSION.nupkg in OUT from package/Scanwire.Net.manifest.xml.in (the package manifest):
# a complete Open Packaging zip as NuGet's own pack writes it (the nuspec,
# [Content_Types].xml, _rels/.rels and the core properties), with the assembly
# under lib/net462, the build targets under build/ and buildTransitive/, the
# readme, and the native libraries under runtimes/.
#   cmake -DOUT=DIR -DVERSION=X.Y.Z -DSOURCE_DIR=bindings/dotnet -DASSEMBLY_DIR=DIR
#         -DLINUX_LIBRARY=FILE -DLINUX_SCANNERS_LIBRARY=FILE -DLINUX_RID=linux-x64
#         -DWINDOWS_DLL=FILE -DWINDOWS_X86_DLL=FILE
#         -DPROJECT_URL=URL -DREPOSITORY_URL=URL [-DSTRIP=strip] -P pack.cmake
# Debian's nuget (2.8) cannot pack it: its nuspec schema predates the licence
# expression, repository and readme. WINDOWS_DLL (x64) and WINDOWS_X86_DLL
# go in when they exist, each with the scanner API's scanwire-scanners.dll
# from beside it; LINUX_SCANNERS_LIBRARY is the scanner API's library. STRIP (binutils', which reads ELF and PE alike)
# drops the native libraries' debug information, as the Debian packages do.
cmake_minimum_required(VERSION 3.25)  # list() keeps empty elements
set(id Scanwire.Net)
set(stage ${OUT}/nupkg)
file(REMOVE_RECURSE ${stage})
file(MAKE_DIRECTORY ${stage}/lib/net462 ${stage}/runtimes/${LINUX_RID}/native)
set(files)

foreach(name ${id}.dll ${id}.dll.config ${id}.xml ${id}.dll.mdb)
  file(COPY_FILE ${ASSEMBLY_DIR}/${name} ${stage}/lib/net462/${name})
  list(APPEND files lib/net462/${name})
endforeach()
# The same targets for direct and transitive references.
foreach(folder build buildTransitive)
  file(MAKE_DIRECTORY ${stage}/${folder})
  file(COPY_FILE ${SOURCE_DIR}/package/${id}.targets ${stage}/${folder}/${id}.targets)
  list(APPEND files ${folder}/${id}.targets)
endforeach()
file(COPY_FILE ${SOURCE_DIR}/package/README.md ${stage}/README.md)
list(APPEND files README.md)

function(add_native source entry)
  file(COPY_FILE ${source} ${stage}/${entry})
  if(STRIP)
    execute_process(COMMAND ${STRIP} --strip-unneeded ${stage}/${entry} RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "Could not strip ${entry}")
    endif()
  endif()
  set(files ${files} ${entry} PARENT_SCOPE)
endfunction()

# The real file under its soname, the name the assembly loads.
add_native(${LINUX_LIBRARY} runtimes/${LINUX_RID}/native/libscanwire.so.0)
add_native(${LINUX_SCANNERS_LIBRARY} runtimes/${LINUX_RID}/native/libscanwire-scanners.so.0)
string(REGEX REPLACE "^linux-" "Linux " platforms "${LINUX_RID}")
foreach(windows IN ITEMS "x64;${WINDOWS_DLL};windows" "x86;${WINDOWS_X86_DLL};windows-x86")
  list(GET windows 0 arch)
  list(GET windows 1 dll)
  list(GET windows 2 preset)
  if(EXISTS "${dll}")
    file(MAKE_DIRECTORY ${stage}/runtimes/win-${arch}/native)
    add_native(${dll} runtimes/win-${arch}/native/scanwire.dll)
    get_filename_component(bin ${dll} DIRECTORY)
    if(NOT EXISTS ${bin}/scanwire-scanners.dll)
      message(FATAL_ERROR "No ${bin}/scanwire-scanners.dll beside ${dll}: build the ${preset} preset's scanwire_scanners")
    endif()
    add_native(${bin}/scanwire-scanners.dll runtimes/win-${arch}/native/scanwire-scanners.dll)
    list(APPEND platforms "Windows ${arch}")
  else()
    message(STATUS "No ${dll}: the package has no runtimes/win-${arch} "
                   "(cmake --preset ${preset} && cmake --build build/${preset} --target scanwire, then pack again)")
  endif()
endforeach()
list(POP_BACK platforms last)
list(JOIN platforms ", " NATIVE_PLATFORMS)
if(NATIVE_PLATFORMS)
  string(APPEND NATIVE_PLATFORMS " and ${last}")
else()
  set(NATIVE_PLATFORMS "${last}")
endif()

file(READ ${SOURCE_DIR}/package/release-notes.txt RELEASE_NOTES)
string(STRIP "${RELEASE_NOTES}" RELEASE_NOTES)
foreach(entity "&;&amp;" "<;&lt;" ">;&gt;")
  list(GET entity 0 character)
  list(GET entity 1 escaped)
  string(REPLACE "${character}" "${escaped}" RELEASE_NOTES "${RELEASE_NOTES}")
endforeach()
configure_file(${SOURCE_DIR}/package/${id}.manifest.xml.in ${stage}/${id}.nuspec @ONLY)
list(APPEND files ${id}.nuspec)

# The Open Packaging parts: what NuGet 2.x reads a package by ("Package does
# not contain a manifest" without the relationship to the nuspec).
string(MD5 properties_name "${id} ${VERSION}")
set(properties package/services/metadata/core-properties/${properties_name}.psmdcp)
file(WRITE ${stage}/${properties} "<?xml version=\"1.0\" encoding=\"utf-8\"?>
<coreProperties xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\">
  <dc:creator>The Scanwire authors</dc:creator>
  <dc:description>A USB HID barcode scanner from C#</dc:description>
  <dc:identifier>${id}</dc:identifier>
  <version>${VERSION}</version>
  <keywords>barcode scanner usb hid pos</keywords>
  <lastModifiedBy>Scanwire pack.cmake</lastModifiedBy>
</coreProperties>
")
file(WRITE ${stage}/_rels/.rels "<?xml version=\"1.0\" encoding=\"utf-8\"?>
<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">
  <Relationship Type=\"http://schemas.microsoft.com/packaging/2010/07/manifest\" Target=\"/${id}.nuspec\" Id=\"R0\" />
  <Relationship Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" Target=\"/${properties}\" Id=\"R1\" />
</Relationships>
")
set(types "<?xml version=\"1.0\" encoding=\"utf-8\"?>
<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">
  <Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\" />
  <Default Extension=\"psmdcp\" ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\" />
")
set(extensions)
foreach(file IN LISTS files)
  string(REGEX REPLACE "^.*\\." "" extension "${file}")
  list(APPEND extensions ${extension})
endforeach()
list(REMOVE_DUPLICATES extensions)
foreach(extension IN LISTS extensions)
  string(APPEND types "  <Default Extension=\"${extension}\" ContentType=\"application/octet\" />\n")
endforeach()
string(APPEND types "</Types>\n")
file(WRITE "${stage}/[Content_Types].xml" "${types}")
list(APPEND files _rels/.rels ${properties} "[Content_Types].xml")

set(package ${OUT}/${id}.${VERSION}.nupkg)
file(REMOVE ${package})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${package} --format=zip -- ${files}
  WORKING_DIRECTORY ${stage} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "Could not zip ${package}")
endif()
message(STATUS "Packed ${package}")
