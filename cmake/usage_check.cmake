# What every program run from a shell answers about its own use: --help
# prints the usage and ends with 0; an option it does not know, and a call
# without what it needs, print the usage on stderr and end with 2. Neither
# writes a file.
#   cmake -DBIN=<program folder> -DWORK=<empty folder to use> -DWHAT=<name> -P usage_check.cmake
# (or include()d with those set, the folder made).

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  include("${CMAKE_CURRENT_LIST_DIR}/scratch_home.cmake")
endif()

execute_process(COMMAND "${BIN}/${WHAT}" --help WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE rc
                OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "usage: ${WHAT}" OR NOT err STREQUAL "")
  message(FATAL_ERROR "--help gave no usage on stdout with exit code 0: ${rc} ${out} ${err}")
endif()
set(wrongCalls --bogus -x)
if(NOT DEFINED CALL_WITHOUT_OPERANDS OR CALL_WITHOUT_OPERANDS)
  list(APPEND wrongCalls "")
endif()
foreach(wrong IN LISTS wrongCalls)
  execute_process(COMMAND "${BIN}/${WHAT}" ${wrong} WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE rc
                  OUTPUT_VARIABLE refusedOut ERROR_VARIABLE err)
  if(NOT rc EQUAL 2 OR NOT err MATCHES "usage: ${WHAT}" OR NOT refusedOut STREQUAL "")
    message(FATAL_ERROR "'${wrong}' was not refused with the usage on stderr: ${rc} ${refusedOut} ${err}")
  endif()
endforeach()
file(GLOB written LIST_DIRECTORIES true "${WORK}/*")
list(REMOVE_ITEM written "${WORK}/home")
if(written)
  message(FATAL_ERROR "the usage wrote: ${written}")
endif()
file(GLOB written LIST_DIRECTORIES true "${WORK}/home/*")
if(written)
  message(FATAL_ERROR "the usage wrote: ${written}")
endif()
