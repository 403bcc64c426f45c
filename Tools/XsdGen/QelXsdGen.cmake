# Schema bindings generated at build time from their descriptions
# (Tools/XsdGen/README.md tells how to add one).

find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(QEL_XSDGEN_DIR ${CMAKE_CURRENT_LIST_DIR})
file(GLOB QEL_XSDGEN_SOURCES CONFIGURE_DEPENDS
  ${QEL_XSDGEN_DIR}/generate.py ${QEL_XSDGEN_DIR}/xsdgen/*.py ${QEL_XSDGEN_DIR}/Profiles/*.profile)

# qel_add_xsd_binding(<Binding> [SCHEMA] [DESCRIPTION <file>] [SOURCES hand-written...]
#                     [HEADERS hand-written...] [DEPENDS imported bindings...])
# Generates <Binding>.h, <Binding>Records.h and <Binding>.cpp (with SCHEMA also
# <Binding>.xsd, the schema of what its writers produce, for a validator not
# ours) from the description (by default
# <Binding>.xsdgen in the current source folder) into the build tree (rewritten only when their text
# changes) and builds them, with the hand-written sources, as the static
# library <Binding>, which owns the generated headers and the hand-written
# HEADERS. Imported bindings are named in DEPENDS. The generated
# headers are included by the folder of their description below SDK/Qel, as
# every project header is ("Xml/Bindings/QelHostMeta.h").
function(qel_add_xsd_binding name)
  cmake_parse_arguments(ARG "SCHEMA" "DESCRIPTION" "SOURCES;HEADERS;DEPENDS" ${ARGN})
  set(description ${CMAKE_CURRENT_SOURCE_DIR}/${name}.xsdgen)
  if(ARG_DESCRIPTION)
    set(description ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_DESCRIPTION})
  endif()
  set(output ${CMAKE_BINARY_DIR}/Generated)
  get_filename_component(description_folder ${description} DIRECTORY)
  file(RELATIVE_PATH folder ${QEL_INCLUDE_ROOT} ${description_folder})
  set(search)
  set(imported)
  set(schema)
  set(schema_flag)
  if(ARG_SCHEMA)
    set(schema ${output}/${folder}/${name}.xsd)
    set(schema_flag --schema)
  endif()
  # An imported description's own imports are read too: their folders come along.
  foreach(dependency IN LISTS ARG_DEPENDS)
    get_target_property(other ${dependency} QEL_XSDGEN_DESCRIPTION)
    get_target_property(other_search ${dependency} QEL_XSDGEN_SEARCH)
    get_filename_component(imported_folder ${other} DIRECTORY)
    list(APPEND search -I ${imported_folder} ${other_search})
    list(APPEND imported ${other})
  endforeach()
  add_custom_command(
    OUTPUT ${output}/${folder}/${name}.h ${output}/${folder}/${name}Records.h ${output}/${folder}/${name}.cpp ${schema}
    COMMAND Python3::Interpreter -B ${QEL_XSDGEN_DIR}/generate.py ${description} ${output} ${search}
            --include-root ${QEL_INCLUDE_ROOT} ${schema_flag}
    DEPENDS ${description} ${imported} ${QEL_XSDGEN_SOURCES}
    COMMENT "Generating the ${name} binding")
  qel_add_library(${name} SOURCES ${output}/${folder}/${name}.cpp ${ARG_SOURCES} DEPENDS QelXml ${ARG_DEPENDS}
    INCLUDE_ROOT ${QEL_INCLUDE_ROOT} HEADERS ${output}/${folder}/${name}.h ${output}/${folder}/${name}Records.h ${ARG_HEADERS})
  target_include_directories(${name} PUBLIC ${output})
  set_property(GLOBAL APPEND PROPERTY QEL_INCLUDE_ROOTS ${output})
  set_target_properties(${name} PROPERTIES QEL_XSDGEN_DESCRIPTION ${description} QEL_XSDGEN_FOLDER ${folder}
                                           QEL_XSDGEN_SEARCH "${search}")
endfunction()

# qel_add_xsd_binding_test(<Binding> NAMES <names file> [PENDING <names file>]
#                          [SOURCES quirk tests...] [DEPENDS libraries...])
# The binding's test program <Binding>Tests: the conformance test over its
# tables, the check that every name in the names file is declared (but those
# of rows that wait for another binding, listed in PENDING), and the
# binding's own tests.
function(qel_add_xsd_binding_test name)
  cmake_parse_arguments(ARG "" "NAMES;PENDING" "SOURCES;DEPENDS" ${ARGN})
  set(pending_arguments)
  set(pending_dependency)
  if(ARG_PENDING)
    set(pending_arguments -DPENDING=${ARG_PENDING})
    set(pending_dependency ${ARG_PENDING})
  endif()
  get_target_property(folder ${name} QEL_XSDGEN_FOLDER)
  set(registration ${CMAKE_CURRENT_BINARY_DIR}/XsdGen/${name}Conformance.cpp)
  file(GENERATE OUTPUT ${registration} CONTENT
"// Generated: the binding the conformance test walks.
#include \"${folder}/${name}Records.h\"
#include \"Xml/Tests/QelXsdGenConformance.h\"

const QelXsdGenBinding* const qel::test::kConformanceBinding = &QelXsdBinding_${name};
")
  # Declared is enough for the generated names, which are all inline.
  set(names ${CMAKE_CURRENT_BINARY_DIR}/XsdGen/${name}TestsNames.cpp)
  add_custom_command(
    OUTPUT ${names}
    COMMAND ${CMAKE_COMMAND} -DNAMES=${ARG_NAMES} -DHEADER=${folder}/${name}.h -DOUTPUT=${names} -DUNEVALUATED=ON
            ${pending_arguments} -P ${PROJECT_SOURCE_DIR}/cmake/QelNamesTest.cmake
    DEPENDS ${ARG_NAMES} ${pending_dependency} ${PROJECT_SOURCE_DIR}/cmake/QelNamesTest.cmake
    COMMENT "Generating the declared-names check for ${name}")
  qel_add_test(${name}Tests
    SOURCES ${registration} ${names} ${ARG_SOURCES} $<TARGET_OBJECTS:QelXsdGenConformance>
    DEPENDS ${name} ${ARG_DEPENDS})
  if(TARGET ${name}Tests)
    target_include_directories(${name}Tests PRIVATE $<TARGET_PROPERTY:QelXsdGenConformance,INCLUDE_DIRECTORIES>)
  endif()
endfunction()
