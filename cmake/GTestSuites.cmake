# Run after a test program is built (cmake -P): lists its tests and writes into OUT its test
# suites (tidora_suites) and the tests of the Nth (tidora_suite_N), from which tidora_test_suites
# (cmake/Tidora.cmake) makes one CTest test per suite.
#
# A suite rather than a test per process: under the sanitizers a test program takes a few
# tenths of a second to start and to end, far longer than most of its tests, so a process per
# test spent most of the suite's time starting programs. A suite's tests share one process, as
# they do when a developer runs the program.

execute_process(COMMAND "${EXE}" --gtest_list_tests
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result
                TIMEOUT 120)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${EXE} could not list its tests (${result}):\n${errors}")
endif()

string(REPLACE "\n" ";" lines "${listing}")
set(suites)
set(script "")
foreach(line IN LISTS lines)
  # "Suite." or "Prefix/Suite.  # TypeParam = ..." at the left margin, then its tests indented:
  # "  Case" or "  Case/0  # GetParam() = ...".
  if(line MATCHES "^([^ #][^ ]*)\\.( |$)")
    set(suite "${CMAKE_MATCH_1}")
    if(suite MATCHES "(^|/)DISABLED_")
      set(suite "")
    else()
      list(LENGTH suites index)
      list(APPEND suites "${suite}")
      # CTest reads every folder's test files in one scope: a list left by another program's
      # file must not lend this one its tests.
      string(APPEND script "set(tidora_suite_${index} \"\")\n")
    endif()
  elseif(suite AND line MATCHES "^  ([^ ]+)")
    set(test "${CMAKE_MATCH_1}")
    if(NOT test MATCHES "^DISABLED_")
      string(APPEND script "list(APPEND tidora_suite_${index} [==[${suite}.${test}]==])\n")
    endif()
  endif()
endforeach()

file(WRITE "${OUT}" "set(tidora_suites [==[${suites}]==])\n${script}")
