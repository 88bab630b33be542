# tidora_library(NAME name [DEPS lib...] [TEST_DEPS lib...] [OWN_PROGRAM_TESTS file...])
#
# One static library per folder: every .cpp in the calling folder except the *_test.cpp files.
# The tests of the folder become one executable, NAME_tests, registered with CTest. A test file
# named in OWN_PROGRAM_TESTS ("WebView_test.cpp") gets an executable of its own,
# NAME_<stem>_tests in lower case, so that what it links (the web engine, whose libraries take
# a tenth of a second to load) does not slow down every other test of the folder.
# One test program of tidora_library's library ARG_NAME, from the sources after `target`.
macro(tidora_test_program target)
  add_executable(${target} ${ARGN})
  target_link_libraries(${target} PRIVATE ${ARG_NAME} ${ARG_TEST_DEPS} GTest::gmock
                        GTest::gtest_main)
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "TIDORA_BUNDLE=${PROJECT_SOURCE_DIR}/resources"
                       ENVIRONMENT_MODIFICATION "TIDORA_SOURCE_DIR=set:${PROJECT_SOURCE_DIR}")
endmacro()

function(tidora_library)
  cmake_parse_arguments(ARG "" "NAME" "DEPS;TEST_DEPS;OWN_PROGRAM_TESTS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(tests)
    list(REMOVE_ITEM sources ${tests})
  endif()
  if(sources)
    add_library(${ARG_NAME} STATIC ${sources})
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
