# A smoke run of one benchmark program on a small catalogue, for the test
# suite: fails when the program fails, so a benchmark cannot break unseen.
#   cmake -DBIN=<program folder> -DWORK=<empty folder to use> -DWHAT=<name> -P smoke.cmake
# The programs' timings are not judged here.

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/home")
# Nothing of the user's: settings and caches go to the work folder.
set(ENV{HOME} "${WORK}/home")
set(ENV{XDG_CONFIG_HOME} "${WORK}/home")
set(ENV{XDG_DATA_HOME} "${WORK}/home")
set(ENV{XDG_CACHE_HOME} "${WORK}/home")
set(ENV{QT_QPA_PLATFORM} offscreen)

function(run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  message("${out}")
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${ARGN}: ${rc}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

# Every program prints its usage when asked and refuses an option it does not
# know with the usage on stderr; neither writes anything.
run("${BIN}/${WHAT}" --help)
if(NOT out MATCHES "usage: ${WHAT}")
  message(FATAL_ERROR "--help printed no usage: ${out}")
endif()
foreach(wrong --bogus -x)
  execute_process(COMMAND "${BIN}/${WHAT}" ${wrong} WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE rc
                  OUTPUT_VARIABLE refusedOut ERROR_VARIABLE err)
  if(NOT rc EQUAL 2 OR NOT err MATCHES "usage: ${WHAT}" OR NOT refusedOut STREQUAL "")
    message(FATAL_ERROR "${wrong} was not refused with the usage on stderr: ${rc} ${refusedOut} ${err}")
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
