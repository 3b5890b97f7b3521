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
# program, integration/*.cpp the integration program, gui/*.cpp the gui one.
#   qv_tests(<name> DEPS <libs...>)
function(qv_tests name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  foreach(label unit integration gui)
    if(label STREQUAL "unit")
      set(pattern "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
    else()
      set(pattern "${CMAKE_CURRENT_SOURCE_DIR}/${label}/*.cpp")
    endif()
    file(GLOB sources CONFIGURE_DEPENDS "${pattern}")
    if(sources)
      set(target ${name}_${label}_tests)
      add_executable(${target} ${sources})
      target_link_libraries(${target} PRIVATE ${ARG_DEPS} QvTestSupport GTest::gmock)
      gtest_discover_tests(${target}
        TEST_PREFIX "${name}."
        DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS ${label})
    endif()
  endforeach()
endfunction()
