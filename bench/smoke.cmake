# A smoke run of one benchmark program on a small catalogue, for the test
# suite: fails when the program fails, so a benchmark cannot break unseen.
#   cmake -DBIN=<program folder> -DWORK=<empty folder to use> -DWHAT=<name> -P smoke.cmake
# The programs' timings are not judged here.

# Nothing of the user's: settings and caches go to the work folder.
include("${CMAKE_CURRENT_LIST_DIR}/../cmake/scratch_home.cmake")

function(run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  message("${out}")
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${ARGN}: ${rc}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

# Every program prints its usage when asked and refuses an option it does not
# know with the usage on stderr; neither writes anything. A bench program
# called without arguments runs on its defaults: that call is not tried.
set(CALL_WITHOUT_OPERANDS FALSE)
include("${CMAKE_CURRENT_LIST_DIR}/../cmake/usage_check.cmake")

if(WHAT STREQUAL "make_catalogue")
  run("${BIN}/make_catalogue" --seed 7 small.klt 40 500)
  if(NOT EXISTS "${WORK}/small.klt")
    message(FATAL_ERROR "no catalogue made")
  endif()
elseif(WHAT STREQUAL "catalogue_bench")
  run("${BIN}/make_catalogue" small.klt 60 700)
  run("${BIN}/catalogue_bench" small.klt)
elseif(WHAT STREQUAL "db_bench")
  run("${BIN}/db_bench" "${WORK}/db" 2000)
elseif(WHAT STREQUAL "search_bench")
  run("${BIN}/search_bench" "${WORK}/search" 100)
elseif(WHAT STREQUAL "catalogue_import_bench")
  run("${BIN}/catalogue_import_bench" 1000 "${WORK}/import")
else()
  message(FATAL_ERROR "no smoke run named ${WHAT}")
endif()
