# Helpers shared by the areas' CMakeLists: one library per folder, one test
# program per folder's tests/, one benchmark program per bench/ source.

# sim_add_area_library(<target> [deps...]): a static library of every *.cpp in
# the calling folder and its sub-folders, except tests/ and bench/.
function(sim_add_area_library target)
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER _sources EXCLUDE REGEX "/(tests|bench)/")
  add_library(${target} STATIC ${_sources})
  target_link_libraries(${target} PUBLIC ${ARGN})
endfunction()

# sim_add_area_tests(<name> [deps...]): a GoogleTest program of every *.cpp in
# the calling folder's tests/ (not its fixtures/ folders), registered with CTest test by test.
# The files are compiled eight to a unit: most of a test file's compile time is
# the standard and GoogleTest headers, parsed once per unit instead of per file.
# A test file that brings a namespace in or defines file-local helpers whose
# names another test file also uses keeps them in a namespace of its own.
function(sim_add_area_tests name)
  if(NOT SIM_BUILD_TESTS)
    return()
  endif()
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  list(FILTER _sources EXCLUDE REGEX "/tests/(.*/)?fixtures/")
  if(NOT _sources)
    return()
  endif()
  add_executable(${name}_tests ${_sources} ${PROJECT_SOURCE_DIR}/testsupport/EnvironmentUnchanged.cpp)
  set_target_properties(${name}_tests PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  # A file that replaces the global operator new is compiled on its own: in a
  # unit with the tests, the inliner pairs their allocations across it.
  foreach(_source IN LISTS _sources)
    file(STRINGS ${_source} _replaces_new REGEX "^void\\* operator new")
    if(_replaces_new)
      set_source_files_properties(${_source} TARGET_DIRECTORY ${name}_tests PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
  # Every test program also checks that no test leaves the environment changed.
  set_source_files_properties(${PROJECT_SOURCE_DIR}/testsupport/EnvironmentUnchanged.cpp TARGET_DIRECTORY ${name}_tests
                              PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  target_link_libraries(${name}_tests PRIVATE ${ARGN} GTest::gtest GTest::gtest_main GTest::gmock)
  # Each test runs with a temporary folder and configuration of its own.
  set_target_properties(${name}_tests PROPERTIES CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/scripts/private_test_env.sh)
  gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1")
endfunction()

# sim_add_bench(<name> <source> [deps...]): a Google Benchmark program.
function(sim_add_bench name source)
  if(NOT SIM_BUILD_BENCH)
    return()
  endif()
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE ${ARGN} benchmark::benchmark)
endfunction()
