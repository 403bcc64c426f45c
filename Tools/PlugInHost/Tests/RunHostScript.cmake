# Runs the plug-in host on a script and compares its transcript with the
# expected one. Run as: cmake -DHOST=... -DPLUGIN=... -DSCRIPT=... -DEXPECTED=... -P RunHostScript.cmake
execute_process(COMMAND ${HOST} --plugin ${PLUGIN} ${SCRIPT}
                OUTPUT_VARIABLE transcript ERROR_VARIABLE errors RESULT_VARIABLE status)
file(READ ${EXPECTED} expected)
# What differs from run to run or machine to machine: times, source lines,
# category numbers, and the endpoint id, which names the machine.
string(REGEX REPLACE "\"eventTime\":[0-9]+" "\"eventTime\":T" transcript "${transcript}")
string(REGEX REPLACE "\"line\":[0-9]+" "\"line\":L" transcript "${transcript}")
string(REGEX REPLACE "\"categoryName\":[0-9]+" "\"categoryName\":C" transcript "${transcript}")
string(REGEX REPLACE "\"[0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F][0-9A-F]\"" "\"<endpoint id>\"" transcript "${transcript}")
if(NOT transcript STREQUAL expected)
  message(FATAL_ERROR "The transcript differs from ${EXPECTED}.\n--- got:\n${transcript}\n--- stderr:\n${errors}")
endif()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "The host ended with status ${status}.\n${errors}")
endif()
