# Precompiled headers: the standard and Qt headers that most units include
# are compiled twice per build, once for the libraries (-fPIC) and once for
# the test programs (-fPIE, -O0), and reused by every library and test. GCC
# uses a precompiled header only where the flags and the macros its headers
# test match the ones it was made with, so the carriers and their users see
# the same Qt modules. Clang refuses a mismatch outright instead of falling back:
# the clang builds (fuzzing) go without.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  option(PLATORIX_PCH "Precompile the common headers" ON)
else()
  set(PLATORIX_PCH OFF)
endif()

# QtTest's interface defines QT_TESTCASE_BUILDDIR and QT_TESTCASE_SOURCEDIR
# as each program's own absolute folders. Only QFINDTESTDATA reads them, and
# no test looks for its data that way. Left in, they would make every test
# program's macros differ from the carrier's, and put the clone's folder into
# the command line of every test unit and of the test carrier itself, which
# the compile cache cannot map to a relative path: a fresh clone in another
# folder would compile every test unit again. They are taken out.
get_target_property(platorix_test_definitions Qt6::Test INTERFACE_COMPILE_DEFINITIONS)
list(FILTER platorix_test_definitions EXCLUDE REGEX "^QT_TESTCASE_(BUILD|SOURCE)DIR=")
set_target_properties(Qt6::Test PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${platorix_test_definitions}")

# platorix_precompiled(TARGET library|test)
# The user compiles as if it linked every Qt module of the carrier, without
# linking them: the reader programs load no more of Qt than they use.
function(platorix_precompiled target kind)
  if(NOT PLATORIX_PCH)
    return()
  endif()
  set(modules Core Gui Widgets Network PrintSupport)
  if(kind STREQUAL "test")
    list(APPEND modules Test)
    set(carrier pch_test)
  else()
    set(carrier pch_library)
  endif()
  foreach(module ${modules})
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:Qt6::${module},INTERFACE_COMPILE_DEFINITIONS>)
    target_include_directories(${target} SYSTEM PRIVATE $<TARGET_PROPERTY:Qt6::${module},INTERFACE_INCLUDE_DIRECTORIES>)
  endforeach()
  target_precompile_headers(${target} REUSE_FROM ${carrier})
endfunction()

if(PLATORIX_PCH)
  set(dir ${CMAKE_CURRENT_LIST_DIR}/precompiled)
  add_library(pch_library STATIC ${dir}/library.cpp)
  target_link_libraries(pch_library PRIVATE Qt6::Widgets Qt6::Network Qt6::PrintSupport)
  target_precompile_headers(pch_library PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${dir}/common.h>)

  add_executable(pch_test ${dir}/test_main.cpp)
  set_target_properties(pch_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
  target_link_libraries(pch_test PRIVATE Qt6::Widgets Qt6::Network Qt6::PrintSupport Qt6::Test)
  target_precompile_headers(pch_test PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${dir}/test.h>)
  platorix_test_code(pch_test)
endif()

# Every static library and every test program of the tree reuses a carrier.
# The walk also finds every test program, those made by platorix_test and the
# helpers they start, so their code is built alike with or without carriers.
function(platorix_precompile_tree)
  set(dirs ${PROJECT_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      if(target MATCHES "^pch_(library|test)$")
        continue()
      endif()
      get_target_property(type ${target} TYPE)
      get_target_property(links ${target} LINK_LIBRARIES)
      if(type STREQUAL "STATIC_LIBRARY")
        platorix_precompiled(${target} library)
        # Qt's build adds a unit for the moc files of the library's headers;
        # in most libraries it is empty, and loading the precompiled header
        # (some 200 MB) would be all its cost. The few that hold moc code
        # compile in about the same time without it.
        get_target_property(binary ${target} BINARY_DIR)
        set_source_files_properties(${binary}/${target}_autogen/mocs_compilation.cpp
          TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
      elseif(type STREQUAL "EXECUTABLE" AND "test_support" IN_LIST links)
        platorix_test_code(${target})
        platorix_precompiled(${target} test)
        # A test program includes its own moc file: the one Qt's build adds
        # is empty, and loading the header would be all its cost.
        get_target_property(binary ${target} BINARY_DIR)
        set_source_files_properties(${binary}/${target}_autogen/mocs_compilation.cpp
          TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
      endif()
    endforeach()
  endwhile()
endfunction()
