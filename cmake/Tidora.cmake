# tidora_library(NAME name [DEPS lib...] [TEST_DEPS lib...])
#
# One static library per folder: every .cpp in the calling folder except the *_test.cpp files.
# The tests of the folder become one executable, NAME_tests, registered with CTest.
function(tidora_library)
  cmake_parse_arguments(ARG "" "NAME" "DEPS;TEST_DEPS" ${ARGN})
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
  if(TIDORA_BUILD_TESTS AND tests)
    add_executable(${ARG_NAME}_tests ${tests})
    target_link_libraries(${ARG_NAME}_tests PRIVATE ${ARG_NAME} ${ARG_TEST_DEPS} GTest::gmock
                          GTest::gtest_main)
    gtest_discover_tests(${ARG_NAME}_tests DISCOVERY_TIMEOUT 60
                         PROPERTIES ENVIRONMENT "TIDORA_BUNDLE=${PROJECT_SOURCE_DIR}/resources"
                         ENVIRONMENT_MODIFICATION "TIDORA_SOURCE_DIR=set:${PROJECT_SOURCE_DIR}")
  endif()
endfunction()
