# Assembles Scanwire.VERSION.nupkg in OUT: a zip with the .nuspec at its top,
# the assembly under lib/net462 and the native libraries under runtimes/.
#   cmake -DOUT=DIR -DVERSION=X.Y.Z -DSOURCE_DIR=bindings/dotnet -DASSEMBLY_DIR=DIR
#         -DLINUX_LIBRARY=FILE -DLINUX_RID=linux-x64 -DWINDOWS_DLL=FILE -DWINDOWS_X86_DLL=FILE
#         [-DSTRIP=strip] -P pack.cmake
# WINDOWS_DLL (x64) and WINDOWS_X86_DLL go in when they exist. STRIP (binutils', which reads
# ELF and PE alike) drops the native libraries' debug information, as the
# Debian packages do. There is no lib/netstandard2.0: Debian's Mono has no
# netstandard reference assembly to compile against.
set(stage ${OUT}/nupkg)
file(REMOVE_RECURSE ${stage})
file(MAKE_DIRECTORY ${stage}/lib/net462 ${stage}/runtimes/${LINUX_RID}/native)

configure_file(${SOURCE_DIR}/package-manifest.xml.in ${stage}/Scanwire.nuspec @ONLY)
# The part types of the zip as an Open Packaging file, which older NuGet clients read it as.
file(WRITE "${stage}/[Content_Types].xml" [=[
<?xml version="1.0" encoding="utf-8"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">
  <Default Extension="nuspec" ContentType="application/octet" />
  <Default Extension="dll" ContentType="application/octet" />
  <Default Extension="config" ContentType="application/octet" />
  <Default Extension="xml" ContentType="application/octet" />
  <Default Extension="0" ContentType="application/octet" />
</Types>
]=])
set(files "[Content_Types].xml" Scanwire.nuspec)

foreach(name Scanwire.dll Scanwire.dll.config Scanwire.xml)
  file(COPY_FILE ${ASSEMBLY_DIR}/${name} ${stage}/lib/net462/${name})
  list(APPEND files lib/net462/${name})
endforeach()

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

foreach(windows IN ITEMS "x64;${WINDOWS_DLL};windows" "x86;${WINDOWS_X86_DLL};windows-x86")
  list(GET windows 0 arch)
  list(GET windows 1 dll)
  list(GET windows 2 preset)
  if(EXISTS "${dll}")
    file(MAKE_DIRECTORY ${stage}/runtimes/win-${arch}/native)
    add_native(${dll} runtimes/win-${arch}/native/scanwire.dll)
  else()
    message(STATUS "No ${dll}: the package has no runtimes/win-${arch} "
                   "(cmake --preset ${preset} && cmake --build build/${preset} --target scanwire, then pack again)")
  endif()
endforeach()

set(package ${OUT}/Scanwire.${VERSION}.nupkg)
file(REMOVE ${package})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${package} --format=zip -- ${files}
  WORKING_DIRECTORY ${stage} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "Could not zip ${package}")
endif()
message(STATUS "Packed ${package}")
