# One static library per source folder: every .cpp in the folder belongs to it.
#   qv_library(<target> DEPS <libs...>)
function(qv_library target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  else() # headers only, so far
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# The tests of one folder: *.cpp directly in the folder form the unit test
# program, integration/*.cpp the integration program, gui/*.cpp the gui one and
# tsan/*.cpp a program of thread tests that also runs in a ThreadSanitizer build.
#   qv_tests(<name> DEPS <libs...>)
function(qv_tests name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  foreach(label unit integration gui tsan)
    if(label STREQUAL "unit")
      set(pattern "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
    else()
      set(pattern "${CMAKE_CURRENT_SOURCE_DIR}/${label}/*.cpp")
    endif()
    file(GLOB sources CONFIGURE_DEPENDS "${pattern}")
    if(NOT sources)
      continue()
    endif()
    set(target ${name}_${label}_tests)
    if(QV_TSAN AND NOT label STREQUAL "tsan")
      continue() # the ThreadSanitizer build holds the thread tests only
    endif()
    add_executable(${target} ${sources})
    target_link_libraries(${target} PRIVATE ${ARG_DEPS} QvTestSupport GTest::gmock)
    if(QV_SANITIZE OR QV_TSAN)
      # Test code is mostly GoogleTest's macros and templates: optimising and
      # instrumenting it takes twice as long to compile as it gains at run time.
      target_compile_options(${target} PRIVATE -O0)
    endif()
    # Unit suites are named <folder>.<suite>, the others <folder>.<label>.<suite>,
    # so that one suite name in two programs of a folder gives two tests.
    if(label STREQUAL "unit")
      qv_register_suites(${target} "${name}." ${label})
    else()
      qv_register_suites(${target} "${name}.${label}." ${label})
    endif()
    if(label STREQUAL "tsan")
      add_dependencies(qv_tsan_tests ${target})
    endif()
  endforeach()
endfunction()

# Registers one CTest test per GoogleTest suite of a test program; the list is
# taken from the program each time it is built.
function(qv_register_suites target prefix labels)
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND "${CMAKE_COMMAND}" -D "EXE=$<TARGET_FILE:${target}>" -D "OUT=${list_file}"
            -D "PREFIX=${prefix}" -D "LABELS=${labels}" -P "${PROJECT_SOURCE_DIR}/cmake/QvListSuites.cmake"
    BYPRODUCTS "${list_file}"
    VERBATIM)
  # A program that was not built (a failed build, or one left out of this
  # build) shows as a failing test of its labels rather than as no test.
  file(WRITE "${include_file}"
    "if(EXISTS [==[${list_file}]==])\n"
    "  include([==[${list_file}]==])\n"
    "else()\n"
    "  add_test([==[${target}_NOT_BUILT]==] [==[${target}_NOT_BUILT]==])\n"
    "  set_tests_properties([==[${target}_NOT_BUILT]==] PROPERTIES LABELS [==[${labels}]==])\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
