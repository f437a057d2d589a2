# platorix_library(NAME DIR <dir> [LIBS ...] [EXCLUDE file.cpp ...])
# A static library of every .cpp in DIR (not in subfolders, not main.cpp, not
# those EXCLUDEd: another library of the tree compiles them);
# DIR's parent is the include root, so code includes "folder/header.h".
function(platorix_library name)
  cmake_parse_arguments(ARG "" "DIR" "LIBS;EXCLUDE" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp ${ARG_DIR}/*.h)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  foreach(file ${ARG_EXCLUDE})
    list(REMOVE_ITEM sources ${ARG_DIR}/${file})
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# platorix_test(NAME SOURCES ... [LIBS ...])
# One QtTest executable registered with CTest; every test runs headless in
# fresh temporary HOME/XDG/TMP folders (see tests/support).
function(platorix_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE test_support Qt6::Test ${ARG_LIBS})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;PLATORIX_BIN_DIR=${CMAKE_BINARY_DIR}/bin;PLATORIX_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
    TIMEOUT 600)
endfunction()

# platorix_test_code(TARGET)
# A test program's own code is compiled without optimisation, in about half
# the time: the program spends its time in the libraries under test, which
# keep the build's flags. Called for every program that links test_support
# (platorix_precompile_tree) and for the test programs' precompiled header,
# which must be made the same way or GCC would not use it.
function(platorix_test_code target)
  target_compile_options(${target} PRIVATE -O0)
endfunction()
