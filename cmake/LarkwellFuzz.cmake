# Fuzz targets (clang's libFuzzer).
#
# libFuzzer needs clang: all the code under test must carry clang's coverage
# instrumentation, which an ordinary build does not, so no preset builds fuzzers
# itself. When a sanitizer build (the test preset) is asked to and a clang that
# links -fsanitize=fuzzer is installed, it configures a second build of the same
# sources with clang under build/<preset>/fuzz (LW_FUZZ=ON), builds only the
# fuzz targets there, and registers each fuzzer as a CTest test that runs for a
# bounded time. The same fuzz bodies also run over their fixed corpus in the
# modules' ordinary tests, so every build exercises them.
#
# lw_fuzz_target(NAME SOURCES ... DEPS ... CORPUS dir [DICT file] SECONDS n): one
# fuzzer. Its sources define LLVMFuzzerTestOneInput; CORPUS holds its seed inputs
# and DICT, when given, tokens the mutations insert.

option(LW_FUZZ "Build the fuzz targets (clang only; set by the fuzz sub-build)" OFF)
option(LW_FUZZ_TESTS "Run the fuzz targets as tests in sanitizer builds when clang can (a second, clang build of the core)" OFF)
set(LW_FUZZ_JOBS 2 CACHE STRING "Parallel jobs of the fuzz sub-build")

if(LW_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
elseif(LW_SANITIZE AND LW_FUZZ_TESTS AND NOT DEFINED LW_FUZZ_CLANG_WORKS)
  find_program(LW_CLANG_C clang)
  find_program(LW_CLANG_CXX clang++)
  set(works OFF)
  if(LW_CLANG_C AND LW_CLANG_CXX)
    set(probe ${CMAKE_BINARY_DIR}/CMakeFiles/lw_fuzz_probe.cpp)
    file(WRITE ${probe} "#include <cstddef>\n#include <cstdint>\nextern \"C\" int "
                        "LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }\n")
    execute_process(
      COMMAND ${LW_CLANG_CXX} -fsanitize=fuzzer,address,undefined ${probe}
              -o ${CMAKE_BINARY_DIR}/CMakeFiles/lw_fuzz_probe
      RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
    if(rc EQUAL 0)
      set(works ON)
    endif()
  endif()
  set(LW_FUZZ_CLANG_WORKS ${works} CACHE INTERNAL "clang links -fsanitize=fuzzer")
  if(NOT works)
    message(STATUS "Fuzz targets: no clang with libFuzzer; the fuzz bodies run over their corpus only")
  endif()
endif()

set(LW_FUZZ_SUBBUILD ${CMAKE_BINARY_DIR}/fuzz)

function(lw_fuzz_target name)
  cmake_parse_arguments(ARG "" "CORPUS;DICT;SECONDS" "SOURCES;DEPS" ${ARGN})
  if(LW_FUZZ)
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS})
    target_compile_options(${name} PRIVATE -pthread)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set_property(GLOBAL APPEND PROPERTY LW_FUZZ_TARGETS ${name})
  elseif(LW_SANITIZE AND LW_FUZZ_TESTS AND LW_FUZZ_CLANG_WORKS)
    file(RELATIVE_PATH rel ${CMAKE_BINARY_DIR} ${CMAKE_CURRENT_BINARY_DIR})
    # New inputs go to the first folder, in the build tree; the seeds stay as they are.
    set(found ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus)
    file(MAKE_DIRECTORY ${found})
    set(dict)
    if(ARG_DICT)
      set(dict -dict=${ARG_DICT})
    endif()
    add_test(NAME ${name}
             COMMAND ${LW_FUZZ_SUBBUILD}/${rel}/${name} -max_total_time=${ARG_SECONDS}
                     -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 ${dict} ${found}
                     ${ARG_CORPUS})
    set_property(GLOBAL PROPERTY LW_FUZZ_WANTED ON)
  endif()
endfunction()

# After every module: the aggregate of the fuzz sub-build, or the sub-build itself.
function(lw_fuzz_finish)
  if(LW_FUZZ)
    get_property(targets GLOBAL PROPERTY LW_FUZZ_TARGETS)
    add_custom_target(lw_fuzz_set)
    if(targets)
      add_dependencies(lw_fuzz_set ${targets})
    endif()
    return()
  endif()
  get_property(wanted GLOBAL PROPERTY LW_FUZZ_WANTED)
  if(NOT wanted)
    return()
  endif()
  include(ExternalProject)
  ExternalProject_Add(lw_fuzz_build
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${LW_FUZZ_SUBBUILD}
    CMAKE_GENERATOR Ninja
    CMAKE_ARGS
      -DCMAKE_C_COMPILER=${LW_CLANG_C}
      -DCMAKE_CXX_COMPILER=${LW_CLANG_CXX}
      -DCMAKE_BUILD_TYPE=Debug
      -DLW_FUZZ=ON
      -DLW_SANITIZE=ON
      # Warnings are held by the test preset (clang) and the release preset
      # (GCC); this build only has to make the fuzzers.
      -DLW_WERROR=OFF
      # Its few targets are built rarely; each parses the headers itself rather
      # than sharing precompiled ones made under the fuzzer's flags.
      -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON
    # Fuzzing wants speed more than stepping through code.
    CMAKE_CACHE_ARGS "-DCMAKE_CXX_FLAGS_DEBUG:STRING=-O1 -g"
    BUILD_COMMAND ${CMAKE_COMMAND} --build ${LW_FUZZ_SUBBUILD} --target lw_fuzz_set
                  --parallel ${LW_FUZZ_JOBS}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON)
endfunction()
