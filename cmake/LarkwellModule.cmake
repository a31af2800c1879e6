# Unity builds: each module's library and test program compile their sources in
# batches of LW_UNITY_BATCH files (32), one translation unit a batch, so the project's
# headers are parsed and their inline code generated once a batch instead of once
# a file. A source that cannot share a unit is marked SKIP_UNITY_BUILD_INCLUSION.
option(LW_UNITY "Compile each module's sources in batches (unity build)" ON)
set(LW_UNITY_BATCH 32 CACHE STRING "Source files per unity batch")

# lw_unity(TARGET...): compiles the targets' sources in unity batches.
function(lw_unity)
  if(LW_UNITY)
    set_target_properties(${ARGN} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${LW_UNITY_BATCH})
  endif()
endfunction()

# One precompiled header per kind of target, built once and reused by every
# target of that kind: lw_pch_library for the module libraries, lw_pch_test for
# the test programs. Every one of them compiles with -pthread, which changes the
# headers' macros. A target can use the header only when it compiles with the
# same flags and macro definitions; a target that differs (say, one that adds a
# library's own compile options) is warned and parses the headers itself.
add_library(lw_pch_library STATIC ${CMAKE_CURRENT_LIST_DIR}/pch_anchor.cpp)
target_link_libraries(lw_pch_library PRIVATE nlohmann_json::nlohmann_json fmt::fmt
  Threads::Threads)
target_compile_options(lw_pch_library PRIVATE -pthread)
target_precompile_headers(lw_pch_library PRIVATE
  <nlohmann/json.hpp> <fmt/format.h> <string> <vector> <map> <optional> <functional>)

add_executable(lw_pch_test ${CMAKE_CURRENT_LIST_DIR}/pch_anchor.cpp)
target_link_libraries(lw_pch_test PRIVATE nlohmann_json::nlohmann_json fmt::fmt
  Threads::Threads GTest::gtest GTest::gmock GTest::gtest_main)
target_compile_options(lw_pch_test PRIVATE -pthread)
target_precompile_headers(lw_pch_test PRIVATE
  <gtest/gtest.h> <gmock/gmock.h> <nlohmann/json.hpp> <fmt/format.h> <string> <vector> <map>
  <optional> <functional>)

# lw_module(NAME DEPS ... PRIVATE_DEPS ... TEST_DEPS ...): builds the folder's sources (every *.cpp that is not a
# *_test.cpp or *_test_support.cpp) as the static library lw_NAME, links it into
# LarkwellCore, builds the folder's test helpers as lw_NAME_test_support (see
# lw_test_support), and builds the folder's *_test.cpp files as one test
# program, NAME_test. PRIVATE_DEPS are linked without handing their headers to
# the modules above (a system library one source file wraps); TEST_DEPS only
# to the test program.
#
# APP marks a folder of the application (app/): it builds the same way but is
# not part of the framework, so it stays out of LarkwellCore.
function(lw_module name)
  cmake_parse_arguments(ARG "APP" "" "DEPS;PRIVATE_DEPS;TEST_DEPS" ${ARGN})
  file(GLOB all_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(GLOB support_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test_support.cpp)
  file(GLOB screenshot_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_screenshot_test.cpp)
  if(screenshot_sources)
    list(REMOVE_ITEM test_sources ${screenshot_sources})
  endif()
  set(sources ${all_sources})
  if(test_sources)
    list(REMOVE_ITEM sources ${test_sources})
  endif()
  if(support_sources)
    list(REMOVE_ITEM sources ${support_sources})
  endif()
  if(screenshot_sources)
    list(REMOVE_ITEM sources ${screenshot_sources})
  endif()
  set(target lw_${name})
  if(NOT sources)
    # A module that has only headers so far.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  else()
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    target_precompile_headers(${target} REUSE_FROM lw_pch_library)
    target_compile_options(${target} PRIVATE -pthread -Wno-error=invalid-pch)
    lw_unity(${target})
  endif()
  if(NOT ARG_APP)
    target_link_libraries(LarkwellCore INTERFACE ${target})
  endif()
  if(sources)
    lw_run_target(${target})
  endif()
  lw_test_support(${name} SOURCES ${support_sources} DEPS ${target} ${ARG_DEPS})
  if(test_sources)
    lw_test_program(${name}_test SOURCES ${test_sources}
                    DEPS ${target}_test_support ${ARG_TEST_DEPS})
  endif()
  if(screenshot_sources)
    lw_screenshot_program(${name}_screenshot_test SOURCES ${screenshot_sources}
                          DEPS ${target}_test_support ${ARG_TEST_DEPS})
  endif()
endfunction()

# lw_test_support(NAME SOURCES ... DEPS ...): the module's test helpers
# (*_test_support.h, *_test_support.cpp, namespace larkwell::testing) as the
# target lw_NAME_test_support. Only tests and benchmarks link it; it carries the
# module, GoogleTest and the test support of every module among DEPS, so a test
# reaches the helpers of the modules below its own. LarkwellTestSupport gathers
# them all for the benchmarks.
function(lw_test_support name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  set(target lw_${name}_test_support)
  set(links GTest::gtest GTest::gmock)
  foreach(dep IN LISTS ARG_DEPS)
    list(APPEND links ${dep})
    if(TARGET ${dep}_test_support)
      list(APPEND links ${dep}_test_support)
    endif()
  endforeach()
  if(ARG_SOURCES)
    add_library(${target} STATIC ${ARG_SOURCES})
    target_link_libraries(${target} PUBLIC ${links})
    # A library like the modules (position-independent code), so it shares
    # their header rather than the test programs'.
    target_precompile_headers(${target} REUSE_FROM lw_pch_library)
    target_compile_options(${target} PRIVATE -pthread -Wno-error=invalid-pch)
    lw_unity(${target})
  else()
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE ${links})
  endif()
  if(NOT TARGET LarkwellTestSupport)
    add_library(LarkwellTestSupport INTERFACE)
  endif()
  target_link_libraries(LarkwellTestSupport INTERFACE ${target})
endfunction()

# lw_test_program(NAME SOURCES ... DEPS ...): one GoogleTest program, registered
# test by test with CTest.
function(lw_test_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  lw_unity(${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(ARG_DEPS MATCHES "Qt6::")
    # Qt's targets compile position-independent code, which the shared header
    # was not made with; such a program parses the headers itself.
    target_precompile_headers(${name} PRIVATE <gtest/gtest.h> <nlohmann/json.hpp>)
  else()
    target_precompile_headers(${name} REUSE_FROM lw_pch_test)
    target_compile_options(${name} PRIVATE -pthread -Wno-error=invalid-pch)
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DISCOVERY_TIMEOUT 120
    PROPERTIES ENVIRONMENT "LW_BUILD_DIR=${CMAKE_BINARY_DIR}")
endfunction()

# lw_run_target(NAME...): marks targets that the application needs at run time
# (libraries, tools, the application). `make run` builds only these, through the
# aggregate target lw_run_set, so running the product never compiles the tests.
function(lw_run_target)
  set_property(GLOBAL APPEND PROPERTY LW_RUN_TARGETS ${ARGN})
endfunction()

# lw_screenshot_program(NAME SOURCES ... DEPS ...): the tests that need a real
# window system (screenshots of real windows) as one GoogleTest program whose
# main() comes from the application's screenshot harness
# (app/ui/screenshot_test_support.h, which DEPS must reach). CTest runs each of
# its tests under Xvfb on a display of its own (cmake/xvfb-test); the
# screenshots go to screenshots/ in the build folder and are compared with the
# references in the folder's testdata/screenshots/.
function(lw_screenshot_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  set(main_source ${CMAKE_CURRENT_BINARY_DIR}/${name}_main.cpp)
  file(WRITE ${main_source}.in
       "#include \"app/ui/screenshot_test_support.h\"\n"
       "int main(int argc, char** argv) { return larkwell::testing::runScreenshotTests(argc, argv); }\n")
  configure_file(${main_source}.in ${main_source} COPYONLY)
  add_executable(${name} ${ARG_SOURCES} ${main_source})
  lw_unity(${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock)
  target_precompile_headers(${name} PRIVATE <gtest/gtest.h> <nlohmann/json.hpp>)
  target_compile_definitions(${name} PRIVATE
    LW_SCREENSHOT_REFERENCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/testdata/screenshots")
  set_target_properties(${name} PROPERTIES
    CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/cmake/xvfb-test)
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DISCOVERY_TIMEOUT 120
    PROPERTIES ENVIRONMENT "LW_BUILD_DIR=${CMAKE_BINARY_DIR}" LABELS screenshot)
endfunction()
