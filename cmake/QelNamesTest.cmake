# Writes a test source that fails to compile when a listed name is not declared.
# Input lines: "Name" (function or object), "type Name", "value Name"; "#" starts
# a comment. Run as: cmake -DNAMES=... -DHEADER=... -DOUTPUT=... -P QelNamesTest.cmake
# With -DUNEVALUATED=ON functions and objects are checked in unevaluated
# operands: declared is enough and nothing is compiled for them (generated
# bindings declare tens of thousands of inline functions).
# With -DPENDING=<file>, the names listed there (one a line, "#" comments)
# are names of rows that wait for another binding: they are not checked.
cmake_policy(SET CMP0057 NEW)
file(STRINGS ${NAMES} lines)
set(pending "")
if(PENDING)
  file(STRINGS ${PENDING} pending_lines)
  foreach(line IN LISTS pending_lines)
    string(REGEX REPLACE "#.*" "" line "${line}")
    string(STRIP "${line}" line)
    if(NOT line STREQUAL "")
      list(APPEND pending "${line}")
    endif()
  endforeach()
endif()
set(body "")
set(count 0)
foreach(line IN LISTS lines)
  string(REGEX REPLACE "#.*" "" line "${line}")
  string(STRIP "${line}" line)
  if(line STREQUAL "" OR line IN_LIST pending)
    continue()
  endif()
  if(line MATCHES "^type[ \t]+(.+)$")
    string(APPEND body "  n += sizeof(${CMAKE_MATCH_1}) > 0;\n")
  elseif(line MATCHES "^value[ \t]+(.+)$")
    string(APPEND body "  n += sizeof(${CMAKE_MATCH_1}) > 0;\n")
  elseif(UNEVALUATED)
    string(APPEND body "  n += sizeof(&${line}) > 0;\n")
  else()
    string(APPEND body "  n += Addressable(&${line});\n")
  endif()
  math(EXPR count "${count} + 1")
endforeach()
set(content "// Generated from ${NAMES}; do not edit.
#include \"${HEADER}\"
#include <gtest/gtest.h>

namespace {
template <class T> int Addressable(T* address) { return address != nullptr; }
}

TEST(DeclaredNames, EveryListedNameIsDeclared) {
  int n = 0;
${body}  EXPECT_EQ(n, ${count});
}
")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
  if(old STREQUAL content)
    return()
  endif()
endif()
file(WRITE ${OUTPUT} "${content}")
