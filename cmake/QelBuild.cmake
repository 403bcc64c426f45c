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

# mold links the sanitized test programs several times faster than the
# default linker; the build works without it.
find_program(QEL_MOLD mold)
if(QEL_MOLD)
  add_link_options(-fuse-ld=mold)
endif()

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

# Unity (jumbo) builds: each library and test program compiles its sources
# in batches, one translation unit per batch, so the headers the sources of a
# module share (the standard library, GoogleTest, the module's own) are
# parsed and instantiated once per batch rather than once per source. File
# local names must therefore be unique within a target. -DQEL_UNITY=OFF
# compiles every source alone, which shows that each includes what it uses.
option(QEL_UNITY "Compile the sources of each library and test program in batches (unity build)" ON)
set(QEL_UNITY_BATCH_SIZE 8 CACHE STRING "Most sources in one unity batch")

# qel_unity_build(<target>)
# Every target of the helpers below gets it; a target made with add_library
# or add_executable directly calls it itself.
function(qel_unity_build name)
  if(QEL_UNITY)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QEL_UNITY_BATCH_SIZE})
  endif()
endfunction()

# Project headers are included by their module folder ("Os/QelString.h"): the
# modules of the client library sit below this root, and every other library
# exposes the parent of its own folder.
set(QEL_INCLUDE_ROOT ${PROJECT_SOURCE_DIR}/SDK/Qel)

# qel_add_library(<name> [SOURCES ...] [DEPENDS ...] [INCLUDE_ROOT <dir>] [HEADERS ...])
# One static library per module folder; the parent of the folder (or
# INCLUDE_ROOT) is its public include path. Library code never throws.
# The library owns the headers of its folder, or with HEADERS only those
# files (a library without sources is header-only). The module boundary
# check (Tools/ModuleBoundaries) holds every include to these owners.
function(qel_add_library name)
  cmake_parse_arguments(ARG "" "INCLUDE_ROOT" "SOURCES;DEPENDS;HEADERS" ${ARGN})
  if(NOT ARG_INCLUDE_ROOT)
    get_filename_component(ARG_INCLUDE_ROOT ${CMAKE_CURRENT_SOURCE_DIR} DIRECTORY)
  endif()
  if(ARG_SOURCES)
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${ARG_INCLUDE_ROOT})
    target_compile_options(${name} PRIVATE -fno-exceptions)
    target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
    qel_unity_build(${name})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${ARG_INCLUDE_ROOT})
    target_link_libraries(${name} INTERFACE ${ARG_DEPENDS})
  endif()
  if(ARG_HEADERS)
    list(TRANSFORM ARG_HEADERS PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ REGEX "^[^/]")
    qel_declare_module(${name} INCLUDE_ROOT ${ARG_INCLUDE_ROOT} HEADERS ${ARG_HEADERS})
  else()
    qel_declare_module(${name} INCLUDE_ROOT ${ARG_INCLUDE_ROOT} FOLDER ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
endfunction()

# qel_declare_module(<target> INCLUDE_ROOT <dir> [FOLDER <dir>] [HEADERS ...])
# Names the headers a target owns for the module boundary check: every file
# below FOLDER (sub-folders of other modules aside), or the HEADERS listed.
function(qel_declare_module name)
  cmake_parse_arguments(ARG "" "INCLUDE_ROOT;FOLDER" "HEADERS" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY QEL_MODULES ${name})
  set_property(GLOBAL APPEND PROPERTY QEL_INCLUDE_ROOTS ${ARG_INCLUDE_ROOT})
  set_target_properties(${name} PROPERTIES QEL_MODULE_FOLDER "${ARG_FOLDER}" QEL_MODULE_HEADERS "${ARG_HEADERS}")
endfunction()

# qel_write_module_manifest(<file>)
# Called once every target exists: writes, for the boundary check, the
# include roots, the headers each module owns, and every target of the
# project with its sources and the project targets it links.
function(qel_write_module_manifest file)
  get_property(modules GLOBAL PROPERTY QEL_MODULES)
  get_property(roots GLOBAL PROPERTY QEL_INCLUDE_ROOTS)
  list(REMOVE_DUPLICATES roots)
  set(lines "# Written by CMake for Tools/ModuleBoundaries, one fact per line." "project\t${PROJECT_SOURCE_DIR}")
  foreach(root IN LISTS roots)
    list(APPEND lines "root\t${root}")
  endforeach()
  foreach(module IN LISTS modules)
    get_target_property(folder ${module} QEL_MODULE_FOLDER)
    get_target_property(headers ${module} QEL_MODULE_HEADERS)
    if(folder)
      list(APPEND lines "folder\t${module}\t${folder}")
    endif()
    foreach(header IN LISTS headers)
      list(APPEND lines "header\t${module}\t${header}")
    endforeach()
  endforeach()
  qel_project_targets(targets ${PROJECT_SOURCE_DIR})
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(directory ${target} SOURCE_DIR)
    set(links)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(sources ${target} SOURCES)
      get_target_property(private_links ${target} LINK_LIBRARIES)
      list(APPEND links ${private_links})
      if(NOT sources)
        set(sources)
      endif()
      foreach(source IN LISTS sources)
        if(NOT source MATCHES "[$]<")
          cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${directory})
          list(APPEND lines "source\t${target}\t${source}")
        endif()
      endforeach()
    endif()
    get_target_property(interface_links ${target} INTERFACE_LINK_LIBRARIES)
    list(APPEND links ${interface_links})
    list(REMOVE_DUPLICATES links)
    foreach(link IN LISTS links)
      if(TARGET ${link} AND link IN_LIST targets)
        list(APPEND lines "link\t${target}\t${link}")
      endif()
    endforeach()
  endforeach()
  list(JOIN lines "\n" text)
  file(CONFIGURE OUTPUT ${file} CONTENT "${text}\n" @ONLY)
endfunction()

# The targets defined in <directory> and below.
function(qel_project_targets result directory)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    qel_project_targets(below ${subdirectory})
    list(APPEND targets ${below})
  endforeach()
  set(${result} ${targets} PARENT_SCOPE)
endfunction()

# Code that only drives the libraries (tests, and benchmarks in a debug
# build, where they are only compiled) is large and runs briefly: unoptimised
# it compiles a third faster, while the libraries keep the build's
# optimisation. The libraries also keep both sanitizers; the driver keeps
# AddressSanitizer (its allocations meet the libraries') but not the
# undefined-behaviour checks, which cost two fifths of its compile time.
function(qel_lighten_driver name)
  target_compile_options(${name} PRIVATE $<$<CONFIG:Debug>:-O0>)
  if(QEL_SANITIZE)
    target_compile_options(${name} PRIVATE -fno-sanitize=undefined)
  endif()
endfunction()

# Test sources spend most of their compile time parsing GoogleTest and the
# standard library. One precompiled header of those system headers, built
# once with the drivers' flags, is reused by every test program; project
# headers stay out of it, so each source still names what it includes.
function(qel_add_driver_header name)
  cmake_parse_arguments(ARG "" "" "HEADERS;DEPENDS" ${ARGN})
  add_library(${name} OBJECT ${PROJECT_SOURCE_DIR}/cmake/QelDriverHeader.cpp)
  # The header must be built as the programs' own sources are: position
  # independent for an executable, not for a library.
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_compile_options(${name} PRIVATE -fPIE)
  qel_lighten_driver(${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS})
  target_precompile_headers(${name} PRIVATE ${ARG_HEADERS})
endfunction()

set(QEL_DRIVER_STANDARD_HEADERS
    <algorithm> <atomic> <chrono> <condition_variable> <cstdint> <cstdio> <cstdlib> <cstring> <functional> <map>
    <memory> <mutex> <set> <string> <thread> <utility> <vector>)

# qel_add_test(<name> SOURCES ... [DEPENDS ...] [NAMES <names file> HEADER <header>])
# One GoogleTest executable per module, registered with CTest; it writes its
# scratch files into a directory of its own (Tests/Support/QelTestScratchDirectory.cpp). With NAMES, a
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
  qel_lighten_driver(${name})
  qel_unity_build(${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} QelTestSupport QelTestScratchDirectory GTest::gtest
                                              GTest::gtest_main)
  target_precompile_headers(${name} REUSE_FROM QelTestHeader)
  add_test(NAME ${name} COMMAND ${name})
endfunction()

# qel_add_benchmark(<name> SOURCES ... [DEPENDS ...])
function(qel_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  qel_lighten_driver(${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} benchmark::benchmark benchmark::benchmark_main)
  target_precompile_headers(${name} REUSE_FROM QelBenchmarkHeader)
endfunction()
