# Debian's multiarch directory (lib/x86_64-linux-gnu) for libraries,
# pkg-config and CMake files under any prefix, not only /usr, so that the
# packages' files are where Debian wants them. Included right after
# project(): the packages found later (Qt) fix LIBDIR when they include
# GNUInstallDirs.
if(CMAKE_LIBRARY_ARCHITECTURE AND NOT DEFINED CMAKE_INSTALL_LIBDIR)
  set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE} CACHE PATH "Object code libraries (LIBDIR)")
endif()
