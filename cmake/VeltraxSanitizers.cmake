# -DVELTRAX_SANITIZERS=ON builds everything with AddressSanitizer (LeakSanitizer included) and
# UndefinedBehaviorSanitizer; undefined behaviour ends the program, so a test that meets it fails.
# The leak suppressions of tools/sanitizers/lsan.supp are built into every test program
# (vx_use_leak_suppressions), so that no environment is needed where they run: in the build,
# which lists each program's test cases, and under ctest.
option(VELTRAX_SANITIZERS "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

if(VELTRAX_SANITIZERS AND NOT WIN32)
  set(VX_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_compile_options(${VX_SANITIZER_FLAGS})
  add_link_options(${VX_SANITIZER_FLAGS})

  set(VX_LSAN_SUPPRESSIONS_FILE "${PROJECT_SOURCE_DIR}/tools/sanitizers/lsan.supp")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${VX_LSAN_SUPPRESSIONS_FILE}")
  file(READ "${VX_LSAN_SUPPRESSIONS_FILE}" VX_LSAN_SUPPRESSIONS)
  set(VX_LSAN_SUPPRESSIONS_SOURCE "${PROJECT_BINARY_DIR}/LeakSuppressions.cpp")
  file(CONFIGURE OUTPUT "${VX_LSAN_SUPPRESSIONS_SOURCE}" CONTENT
"// Made from tools/sanitizers/lsan.supp by cmake/VeltraxSanitizers.cmake.
// LeakSanitizer asks for this function at start-up, before it reads LSAN_OPTIONS.
extern \"C\" const char* __lsan_default_suppressions() {
  return R\"supp(@VX_LSAN_SUPPRESSIONS@)supp\";
}
" @ONLY)
endif()

# Builds the leak suppressions into an executable that may run under the sanitizers.
function(vx_use_leak_suppressions target)
  if(VX_LSAN_SUPPRESSIONS_SOURCE)
    target_sources(${target} PRIVATE "${VX_LSAN_SUPPRESSIONS_SOURCE}")
  endif()
endfunction()
