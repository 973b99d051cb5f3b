# Veltrax.exe for 64-bit Windows, cross-built from the same sources in <build>/windows
# as part of this build, with the kit's tests for Windows, so that the tests can run
# both under Wine.
include(ExternalProject)

set(VX_WINDOWS_BINARY_DIR "${PROJECT_BINARY_DIR}/windows")
set(VX_WINDOWS_VELTRAX "${VX_WINDOWS_BINARY_DIR}/converter/Veltrax.exe")
set(VX_WINDOWS_KIT_TESTS "${VX_WINDOWS_BINARY_DIR}/tests/windows/kit_windows_tests.exe")

ExternalProject_Add(veltrax_windows
  SOURCE_DIR "${PROJECT_SOURCE_DIR}"
  BINARY_DIR "${VX_WINDOWS_BINARY_DIR}"
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake
             -DCMAKE_BUILD_TYPE=Release
             -DVELTRAX_WINDOWS_TESTS=ON
  # The default build command: under make the inner build shares the outer build's jobs.
  BUILD_BYPRODUCTS "${VX_WINDOWS_VELTRAX}" "${VX_WINDOWS_KIT_TESTS}"
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  USES_TERMINAL_BUILD ON)
