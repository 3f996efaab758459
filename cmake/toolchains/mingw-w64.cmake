# Cross-building for Windows with Debian's clang and lld against mingw-w64,
# included by the file of each architecture once it has set
# CMAKE_SYSTEM_PROCESSOR and triplet.
#
# clang, not mingw-w64's gcc, compiles: only it writes CodeView, the debug
# information Visual Studio and WinDbg read, and lld turns that into a PDB
# beside each binary (cmake/windows_binaries.cmake). The C++ library, its
# threads (winpthreads) and the runtime stay mingw-w64's own: the headers
# and archives of its posix-threads gcc, which clang does not find by itself
# in Debian's "12-posix" folder.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${triplet})
set(CMAKE_CXX_COMPILER_TARGET ${triplet})
set(CMAKE_RC_COMPILER ${triplet}-windres)
set(CMAKE_STRIP ${triplet}-strip CACHE FILEPATH "")
set(CMAKE_OBJDUMP ${triplet}-objdump CACHE FILEPATH "")
set(CMAKE_FIND_ROOT_PATH /usr/${triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

file(GLOB scanwire_mingw_gcc_dir LIST_DIRECTORIES true /usr/lib/gcc/${triplet}/*-posix)
list(GET scanwire_mingw_gcc_dir -1 scanwire_mingw_gcc_dir)
if(NOT IS_DIRECTORY "${scanwire_mingw_gcc_dir}/include/c++")
  message(FATAL_ERROR "no posix-threads mingw-w64 C++ library under /usr/lib/gcc/${triplet} (apt-get install g++-mingw-w64-${CMAKE_SYSTEM_PROCESSOR}-posix)")
endif()
set(cxx_headers ${scanwire_mingw_gcc_dir}/include/c++)
set(CMAKE_CXX_FLAGS_INIT "-nostdinc++ -isystem ${cxx_headers} -isystem ${cxx_headers}/${triplet} -isystem ${cxx_headers}/backward")
# CodeView in every object, in every build type; thread-locals emulated as
# mingw-w64's gcc built its libstdc++ (std::call_once's state is one).
string(APPEND CMAKE_C_FLAGS_INIT " -gcodeview -g -femulated-tls")
string(APPEND CMAKE_CXX_FLAGS_INIT " -gcodeview -g -femulated-tls")

# lld links; libgcc, libstdc++ and winpthread are linked in, so that
# scanwire.dll and the programs need nothing but Windows's own DLLs. gcc's
# own crtbegin.o and crtend.o (-B), not mingw-w64's: on x86, where
# exceptions unwind by DWARF tables, they register those tables, and without
# them no exception is ever caught.
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT
      "-fuse-ld=lld -static -B${scanwire_mingw_gcc_dir} -L${scanwire_mingw_gcc_dir} -Wno-unused-command-line-argument")
endforeach()
# gcc names winpthread among its system libraries; clang does not.
set(CMAKE_C_STANDARD_LIBRARIES "-lpthread" CACHE STRING "")
set(CMAKE_CXX_STANDARD_LIBRARIES "-lpthread" CACHE STRING "")

# Test programs run under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../../scripts/wine.sh)
