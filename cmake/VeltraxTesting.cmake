# Every test target is declared the same way:
#   vx_add_test(<name> SOURCES a.cpp b.cpp LIBS kit las)
# It links GoogleTest's main and registers each test case with CTest.
find_package(GTest REQUIRED)
include(GoogleTest)

# Fixture folders the tests may read (they are never written).
get_filename_component(VX_SHARED_DIR "${PROJECT_SOURCE_DIR}/../shared" ABSOLUTE)
set(VX_LAS_FIXTURES "${VX_SHARED_DIR}/fixtures/las" CACHE PATH "Folder of the LAS/LAZ reader fixtures")

function(vx_add_test name)
  cmake_parse_arguments(VX "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${VX_SOURCES})
  target_link_libraries(${name} PRIVATE ${VX_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests/support")
  vx_use_leak_suppressions(${name})
  target_compile_definitions(${name} PRIVATE
    VX_LAS_FIXTURES="${VX_LAS_FIXTURES}"
    VX_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
endfunction()
