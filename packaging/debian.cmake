# The Debian packages, one per install component (see install.cmake):
#   cpack --config build/default/CPackConfig.cmake -B DIR
# Dependencies on other packages come from dpkg-shlibdeps; between these
# five, from the component dependencies, at the exact version.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME scanwire)
set(CPACK_PACKAGE_VENDOR "Scanwire")
set(CPACK_PACKAGE_CONTACT "Scanwire maintainers <maintainers@scanwire.example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL ${scanwire_components})

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The programs link libscanwire.so.0 from another of these packages:
# dpkg-shlibdeps finds it in the build tree, the dependency is the component's.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/scanwire)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
# A program built against 0.1.0 runs with any later 0.x: the soname says so.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

set(debian_dir ${CMAKE_CURRENT_LIST_DIR}/debian)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libscanwire0)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
# The ldconfig trigger instead of ldconfig calls; the scripts apply the udev rule.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA
  ${debian_dir}/triggers ${debian_dir}/postinst ${debian_dir}/postrm)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# libxkbcommon0 comes from dpkg-shlibdeps; the layouts it reads are data.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "xkb-data")
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
"USB HID barcode scanner library
Scanwire drives a USB barcode scanner that presents itself as a HID device:
it finds the scanner by vendor and product ID, joins the fragments of each
scanned code into one message for the host's callback, sends the host's
commands and reads the scanner's serial number.
.
This package holds the shared library and a udev rule that lets the user at
the seat open the scanner's hidraw node.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libscanwire-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS runtime)
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
"USB HID barcode scanner library - development files
Scanwire drives a USB barcode scanner that presents itself as a HID device.
.
This package holds the C header, the CMake package (find_package(Scanwire),
target Scanwire::scanwire), the pkg-config file scanwire.pc and an example
host program.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME scanwire-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
set(CPACK_COMPONENT_TOOLS_DEPENDS runtime)
set(CPACK_COMPONENT_TOOLS_DESCRIPTION
"USB HID barcode scanner tools - command, virtual scanner and scan printer
scanwire lists HID interfaces and whether this user may open them, watches
a scanner's scans, reads its serial number and sends it commands.
scanwire-sim presents a virtual barcode scanner that Scanwire hosts open as
they open a real one, over a private socket or through the kernel's uhid
driver; scanwire-print-scans opens a scanner and prints every scanned code.")

set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-scanwire)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_ARCHITECTURE all)
# ctypes loads the library, so dpkg-shlibdeps sees no dependency: the
# component's gives libscanwire0.
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3")
set(CPACK_DEBIAN_PYTHON_PACKAGE_SHLIBDEPS OFF)
set(CPACK_COMPONENT_PYTHON_DEPENDS runtime)
set(CPACK_COMPONENT_PYTHON_DESCRIPTION
"USB HID barcode scanner library - Python 3 module
Scanwire drives a USB barcode scanner that presents itself as a HID device.
.
This package holds the Python module scanwire, which calls the library
through ctypes: a Scanner class whose messages come through an iterator,
with the serial number, the connection status and commands.")

set(CPACK_DEBIAN_BENCH_PACKAGE_NAME scanbench)
set(CPACK_DEBIAN_BENCH_PACKAGE_SECTION utils)
set(CPACK_COMPONENT_BENCH_DEPENDS runtime)
set(CPACK_COMPONENT_BENCH_DESCRIPTION
"desktop test bench for USB HID barcode scanners
Scanbench opens a barcode scanner through the Scanwire library and shows
every scanned code as text or hex, reads its serial number and sends it
commands, in English or Chinese.")

include(CPack)
