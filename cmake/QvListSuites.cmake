# Run after a test program is built: asks it for its test list and writes one
# CTest test per suite, so that a program's start-up (and the sanitizers') is
# paid once per suite rather than once per case.
#   cmake -D EXE=... -D OUT=... -D PREFIX=... -D LABELS=... -P QvListSuites.cmake
execute_process(COMMAND "${EXE}" --gtest_list_tests
                OUTPUT_VARIABLE listing RESULT_VARIABLE rc TIMEOUT 120)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${EXE} --gtest_list_tests failed (${rc}):\n${listing}")
endif()

string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(script "")
# The gui tests share one X server, where one test's grab, focus or stacking
# would disturb another's: they take turns.
set(lock "")
if(LABELS STREQUAL "gui")
  set(lock " RESOURCE_LOCK x-display")
endif()
foreach(line IN LISTS lines)
  # Suite lines start at the margin ("Suite." or "Prefix/Suite.  # TypeParam = ...").
  if(line MATCHES "^([^ #][^ ]*)\\.")
    set(suite "${CMAKE_MATCH_1}")
    string(APPEND script
      "add_test([==[${PREFIX}${suite}]==] [==[${EXE}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${PREFIX}${suite}]==] PROPERTIES LABELS [==[${LABELS}]==]${lock})\n")
  endif()
endforeach()
file(WRITE "${OUT}.new" "${script}")
file(RENAME "${OUT}.new" "${OUT}")
