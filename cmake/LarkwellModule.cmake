# lw_module(NAME DEPS ...): builds the folder's sources (every *.cpp that is not a
# *_test.cpp) as the static library lw_NAME, links it into LarkwellCore, and
# builds the folder's *_test.cpp files as one test program, NAME_test.
function(lw_module name)
  cmake_parse_arguments(ARG "" "" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB all_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  set(sources ${all_sources})
  if(test_sources)
    list(REMOVE_ITEM sources ${test_sources})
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
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
    target_precompile_headers(${target} PRIVATE
      <nlohmann/json.hpp> <fmt/format.h> <string> <vector> <map> <optional> <functional>)
  endif()
  target_link_libraries(LarkwellCore INTERFACE ${target})
  if(sources)
    lw_run_target(${target})
  endif()
  if(test_sources)
    lw_test_program(${name}_test SOURCES ${test_sources} DEPS ${target} ${ARG_TEST_DEPS})
  endif()
endfunction()

# lw_test_program(NAME SOURCES ... DEPS ...): one GoogleTest program, registered
# test by test with CTest.
function(lw_test_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_precompile_headers(${name} PRIVATE <gtest/gtest.h> <nlohmann/json.hpp>)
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
