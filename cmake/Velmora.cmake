# Helpers shared by the project's CMake files.

# Instrumented builds run several times slower; scripts/sanitize sets this to stretch
# every test's CTest time-out as it stretches the deadlines inside the tests.
set(VELMORA_TEST_TIME_SCALE 1 CACHE STRING "Factor for the CTest time-outs of the tests")

# velmora_test(NAME [LIBS ...]): one test executable per folder of tests/, made of
# every source in the calling folder, run through CTest with the shared test main.
function(velmora_test name)
  cmake_parse_arguments(ARG "" "" "LIBS;LABELS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(target ${name}_tests)
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE velmora_test_support ${ARG_LIBS})
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_precompile_headers(${target} REUSE_FROM velmora_test_support)
  target_compile_definitions(${target} PRIVATE
    VELMORA_TEST_FIXTURES_DIR="${CMAKE_CURRENT_SOURCE_DIR}/fixtures"
    VELMORA_TEST_RESOURCES_DIR="${CMAKE_SOURCE_DIR}/resources")
  set(labels ${name})
  math(EXPR timeout "120 * ${VELMORA_TEST_TIME_SCALE}")
  # Discovered tests take one label from their properties (a list there is split into
  # separate arguments), so further labels go on the folder, which CTest gives every test in it.
  if(ARG_LABELS)
    set_property(DIRECTORY APPEND PROPERTY LABELS ${ARG_LABELS})
  endif()
  gtest_discover_tests(${target}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${labels}" TIMEOUT ${timeout})
endfunction()

# velmora_gui_test(NAME SCRIPT ARGS...): a Python client that drives a program through
# the accessibility tree, in a virtual display and a session bus of its own.
function(velmora_gui_test name script)
  add_test(NAME ${name}_gui
    COMMAND ${CMAKE_SOURCE_DIR}/tests/support/run-with-xvfb.sh 1280x1024
            dbus-run-session -- /usr/bin/python3 ${script} ${ARGN})
  math(EXPR timeout "180 * ${VELMORA_TEST_TIME_SCALE}")
  set_tests_properties(${name}_gui PROPERTIES LABELS "gui;${name}" TIMEOUT ${timeout}
    ENVIRONMENT "PYTHONPATH=${CMAKE_SOURCE_DIR}/tests/support/gui;VELMORA_TEST_PNG_DIR=${CMAKE_BINARY_DIR}/test-png")
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/LazyLinking.cmake)
