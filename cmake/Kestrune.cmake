# Helpers shared by the folders' CMakeLists.

# kestrune_test(NAME SOURCES... [LIBS libs...]): one GoogleTest program, its
# tests registered with CTest. Tests run headless and from their build folder
# (`make test` also sets SDL_AUDIODRIVER=dummy, so nothing plays aloud).
function(kestrune_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  add_executable(${name} ${T_SOURCES} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    KESTRUNE_SOURCE_DIR="${PROJECT_SOURCE_DIR}" KESTRUNE_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ENVIRONMENT "KESTRUNE_HEADLESS=1" ${T_PROPERTIES}
    DISCOVERY_TIMEOUT 60)
endfunction()

# kestrune_bench(NAME SOURCES... [LIBS libs...]): one Google Benchmark program.
function(kestrune_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES} ${B_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    KESTRUNE_SOURCE_DIR="${PROJECT_SOURCE_DIR}" KESTRUNE_BINARY_DIR="${PROJECT_BINARY_DIR}")
endfunction()
