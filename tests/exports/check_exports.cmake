# Fails unless the library's dynamic symbol table defines exactly the seven
# exports.
execute_process(COMMAND nm -D --defined-only ${LIBRARY}
  OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^ \n]+\n" lines "${symbols}")
set(defined "")
foreach(line IN LISTS lines)
  string(STRIP "${line}" name)
  list(APPEND defined "${name}")
endforeach()
list(SORT defined)
set(expected CloseDevice ConnectStaus GetDeviceSn OpenDevice SetCallback SetReceiveTimeOut WriteUsb)
if(NOT defined STREQUAL expected)
  message(FATAL_ERROR "exports are [${defined}], expected [${expected}]")
endif()
message(STATUS "exports: ${defined}")
