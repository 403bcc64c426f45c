# Project-wide build settings and the helpers every module folder uses.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE RelWithDebInfo)
endif()

find_program(QEL_CCACHE ccache)
if(QEL_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${QEL_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${QEL_CCACHE})
endif()

add_compile_options(-Wall -Wextra -Wformat=2)

if(QEL_FUZZ)
  # Coverage for libFuzzer in every library the targets link.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(QEL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

if(QEL_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# Project headers are included by their module folder ("Os/QelString.h"): the
# modules of the client library sit below this root, and every other library
# exposes the parent of its own folder.
set(QEL_INCLUDE_ROOT ${PROJECT_SOURCE_DIR}/SDK/Qel)

# qel_add_library(<name> SOURCES ... [DEPENDS ...] [INCLUDE_ROOT <dir>])
# One static library per module folder; the parent of the folder (or
# INCLUDE_ROOT) is its public include path. Library code never throws.
function(qel_add_library name)
  cmake_parse_arguments(ARG "" "INCLUDE_ROOT" "SOURCES;DEPENDS" ${ARGN})
  if(NOT ARG_INCLUDE_ROOT)
    get_filename_component(ARG_INCLUDE_ROOT ${CMAKE_CURRENT_SOURCE_DIR} DIRECTORY)
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${ARG_INCLUDE_ROOT})
  target_compile_options(${name} PRIVATE -fno-exceptions)
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
endfunction()

# qel_add_test(<name> SOURCES ... [DEPENDS ...] [NAMES <names file> HEADER <header>])
# One GoogleTest executable per module, registered with CTest. With NAMES, a
# generated source checks that every name listed in the file is declared by
# HEADER: functions and objects by taking their address, "type X" lines with
# sizeof, "value X" lines (enumerators, constants, macros) by evaluating them.
function(qel_add_test name)
  if(NOT QEL_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "NAMES;HEADER" "SOURCES;DEPENDS" ${ARGN})
  set(sources ${ARG_SOURCES})
  if(ARG_NAMES)
    set(generated ${CMAKE_CURRENT_BINARY_DIR}/${name}Names.cpp)
    add_custom_command(
      OUTPUT ${generated}
      COMMAND ${CMAKE_COMMAND} -DNAMES=${ARG_NAMES} -DHEADER=${ARG_HEADER} -DOUTPUT=${generated}
              -P ${PROJECT_SOURCE_DIR}/cmake/QelNamesTest.cmake
      DEPENDS ${ARG_NAMES} ${PROJECT_SOURCE_DIR}/cmake/QelNamesTest.cmake
      COMMENT "Generating the declared-names check for ${name}")
    list(APPEND sources ${generated})
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} QelTestSupport GTest::gtest GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
endfunction()

# qel_add_benchmark(<name> SOURCES ... [DEPENDS ...])
function(qel_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
