# tidora_library(NAME name [DEPS lib...] [TEST_DEPS lib...] [OWN_PROGRAM_TESTS file...]
#                [EXCLUDE file...] [ONE_PROCESS_PER_TEST suite...])
#
# One static library per folder: every .cpp in the calling folder except the *_test.cpp files
# and the files named in EXCLUDE (which the folder builds into a smaller library of their own).
# The tests of the folder become one executable, NAME_tests, registered with CTest; its main
# (platform_test_main) runs it in homes of its own. A test file
# named in OWN_PROGRAM_TESTS ("WebView_test.cpp") gets an executable of its own,
# NAME_<stem>_tests in lower case, so that what it starts (the web engine, whose libraries take
# a tenth of a second to load) stays apart from every other test of the folder. The suites in
# ONE_PROCESS_PER_TEST are registered test by test (tidora_test_suites).

# Libraries compile their files, and test programs their *_test.cpp files, in batches of
# TIDORA_BATCH, one compiler run per batch: under the sanitizers most of a file's compile time
# goes to parsing the headers it shares with its neighbours (gtest, the standard library, ours)
# and to emitting the same inline functions again, which a batch does once. A file whose names
# clash with another's of the same target (helpers in anonymous namespaces) carries
# SKIP_UNITY_BUILD_INCLUSION in its folder's CMakeLists and compiles alone. With 1, every file
# compiles alone, as a check that each includes what it uses.
set(TIDORA_BATCH 8 CACHE STRING "Source files compiled together in one translation unit")

# tidora_batch(target...): once the calling folder's CMakeLists has run (so that files added and
# properties set later count too), replaces the targets' files by generated batch files: every
# .cpp of a library, the *_test.cpp files of a program. The batches include their files by paths
# relative to the checkout, so that the compiler cache gives a fresh clone the same objects.
function(tidora_batch)
  if(TIDORA_BATCH GREATER 1)
    # A deferred call reads its arguments when it runs: EVAL writes the names in now.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL tidora_write_batches ${ARGN})")
  endif()
endfunction()

function(tidora_write_batches)
  foreach(target ${ARGN})
    get_target_property(sources ${target} SOURCES)
    get_target_property(type ${target} TYPE)
    set(batched "\\.cpp$")
    if(type STREQUAL "EXECUTABLE")
      set(batched "_test\\.cpp$")
    endif()
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(kept "")
    set(batches "")
    set(text "")
    set(members "")
    list(APPEND sources "")  # flushes the last batch
    foreach(src IN LISTS sources)
      if(src)
        get_filename_component(path ${src} ABSOLUTE BASE_DIR ${source_dir})
        get_source_file_property(alone ${path} SKIP_UNITY_BUILD_INCLUSION)
        if(NOT path MATCHES "${batched}" OR alone)
          list(APPEND kept ${src})
          continue()
        endif()
        file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${path})
        string(APPEND text "#include \"${relative}\"\n")
        list(APPEND members ${src})
      endif()
      list(LENGTH members count)
      if(count EQUAL 1 AND NOT src)
        list(APPEND kept ${members})  # a batch of one is the file itself
      elseif(count EQUAL TIDORA_BATCH OR (count GREATER 0 AND NOT src))
        list(LENGTH batches index)
        set(batch ${CMAKE_CURRENT_BINARY_DIR}/${target}_batch${index}.cpp)
        file(CONFIGURE OUTPUT ${batch} CONTENT "${text}" @ONLY)
        list(APPEND batches ${batch})
        set(text "")
        set(members "")
      endif()
    endforeach()
    set_property(TARGET ${target} PROPERTY SOURCES ${kept} ${batches})
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  endforeach()
endfunction()

# One test program of tidora_library's library ARG_NAME, from the sources after `target`.
macro(tidora_test_program target)
  add_executable(${target} ${ARGN})
  tidora_batch(${target})
  target_link_libraries(${target} PRIVATE ${ARG_NAME} ${ARG_TEST_DEPS} GTest::gmock
                        platform_test_main)
  tidora_test_suites(${target} ENVIRONMENT "TIDORA_BUNDLE=${PROJECT_SOURCE_DIR}/resources"
                     "TIDORA_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
                     ONE_PROCESS_PER_TEST ${ARG_ONE_PROCESS_PER_TEST})
endmacro()

# tidora_test_suites(target [ENVIRONMENT NAME=value...] [ONE_PROCESS_PER_TEST suite...]):
# registers with CTest one test per test suite of the test program `target` (cmake/GTestSuites.cmake
# says why), run in the calling folder's build folder with the given environment. A suite whose
# tests each need a process of their own (they drive what lives as long as the process, such as
# the app's one ZNApp) is registered test by test. The suites are listed each time the program
# is built. A suite named in RUN_ALONE runs while no other test does, for the rare suite that
# cannot share the machine; one that drives the web engine needs no such place, since a web view
# holds virtual time until its page is done and the commands wait for the page's state.
function(tidora_test_suites target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "ENVIRONMENT;ONE_PROCESS_PER_TEST;RUN_ALONE")
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  add_custom_command(TARGET ${target} POST_BUILD
                     COMMAND ${CMAKE_COMMAND} -D EXE=$<TARGET_FILE:${target}> -D OUT=${list_file}
                             -P ${PROJECT_SOURCE_DIR}/cmake/GTestSuites.cmake
                     VERBATIM)
  # A changed listing script lists the suites again.
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS
               ${PROJECT_SOURCE_DIR}/cmake/GTestSuites.cmake)
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT "if(EXISTS [==[${list_file}]==])
  include([==[${list_file}]==])
  set(one_process_per_test [==[${ARG_ONE_PROCESS_PER_TEST}]==])
  set(run_alone [==[${ARG_RUN_ALONE}]==])
  set(index 0)
  foreach(suite IN LISTS tidora_suites)
    list(FIND one_process_per_test \"\${suite}\" found)
    if(found GREATER -1)
      set(names \"\${tidora_suite_\${index}}\")
    else()
      set(names \"\${suite}.*\")
    endif()
    foreach(name IN LISTS names)
      string(REGEX REPLACE [==[\\.\\*$]==] \"\" test \"\${name}\")
      add_test(\"\${test}\" [==[$<TARGET_FILE:${target}>]==] \"--gtest_filter=\${name}\")
      set_tests_properties(\"\${test}\" PROPERTIES
                           WORKING_DIRECTORY [==[${CMAKE_CURRENT_BINARY_DIR}]==]
                           ENVIRONMENT [==[${ARG_ENVIRONMENT}]==])
      list(FIND run_alone \"\${suite}\" alone)
      if(alone GREATER -1)
        set_tests_properties(\"\${test}\" PROPERTIES RUN_SERIAL TRUE)
      endif()
    endforeach()
    math(EXPR index \"\${index} + 1\")
  endforeach()
else()
  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

function(tidora_library)
  cmake_parse_arguments(ARG "" "NAME"
                        "DEPS;TEST_DEPS;OWN_PROGRAM_TESTS;EXCLUDE;ONE_PROCESS_PER_TEST" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(excluded ${ARG_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(tests)
    list(REMOVE_ITEM sources ${tests})
  endif()
  if(sources)
    add_library(${ARG_NAME} STATIC ${sources})
    tidora_batch(${ARG_NAME})
    target_include_directories(${ARG_NAME} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${ARG_NAME} PUBLIC ${ARG_DEPS})
  else()
    # A folder with headers only (or none yet) still gives its dependants the same target.
    add_library(${ARG_NAME} INTERFACE)
    target_include_directories(${ARG_NAME} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${ARG_NAME} INTERFACE ${ARG_DEPS})
  endif()
  if(NOT TIDORA_BUILD_TESTS OR NOT tests)
    return()
  endif()
  foreach(own ${ARG_OWN_PROGRAM_TESTS})
    get_filename_component(stem ${own} NAME_WE)
    string(REGEX REPLACE "_test$" "" stem ${stem})
    string(TOLOWER ${stem} stem)
    list(REMOVE_ITEM tests ${CMAKE_CURRENT_SOURCE_DIR}/${own})
    tidora_test_program(${ARG_NAME}_${stem}_tests ${CMAKE_CURRENT_SOURCE_DIR}/${own})
  endforeach()
  if(tests)
    tidora_test_program(${ARG_NAME}_tests ${tests})
  endif()
endfunction()

# Exports the program's own functions (those of the tidora and platform namespaces) to the dynamic
# linker, so that call-stack lines can name them. Only these: exporting every symbol would let the
# program's copies of library templates stand in for the shared libraries' own, which the
# sanitizers then take for objects of the wrong type.
function(tidora_export_own_symbols target)
  target_link_options(${target} PRIVATE
    "LINKER:--dynamic-list=${PROJECT_SOURCE_DIR}/cmake/own-symbols.list")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS
    "${PROJECT_SOURCE_DIR}/cmake/own-symbols.list")
endfunction()
