# Helpers shared by the project's CMake files.

# Instrumented builds run several times slower; scripts/sanitize sets this to stretch
# every test's CTest time-out as it stretches the deadlines inside the tests.
set(VELMORA_TEST_TIME_SCALE 1 CACHE STRING "Factor for the CTest time-outs of the tests")

# velmora_test(NAME [LIBS ...] [LABELS ...] [ENVIRONMENT VAR=VALUE] [ALSO_ON_GLIB_PATH]): one test executable per folder
# of tests/, made of every source in the calling folder, run through CTest with the shared test main. With
# ALSO_ON_GLIB_PATH each test runs a second time (GLibPath.NAME) with the engine's internals refused, so that scripts
# call native code through the engine's GLib API alone (VelmoraKit/runtime/EngineInternals.h).
function(velmora_test name)
  cmake_parse_arguments(ARG "ALSO_ON_GLIB_PATH" "" "LIBS;LABELS;ENVIRONMENT" ${ARGN})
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
  set(properties LABELS "${labels}" TIMEOUT ${timeout})
  if(ARG_ENVIRONMENT)
    list(APPEND properties ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
  gtest_discover_tests(${target}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${properties})
  if(ARG_ALSO_ON_GLIB_PATH)
    gtest_discover_tests(${target}
      DISCOVERY_TIMEOUT 60
      TEST_PREFIX GLibPath.
      TEST_LIST ${target}_ON_GLIB_PATH
      PROPERTIES ${properties} ENVIRONMENT_MODIFICATION VELMORA_ENGINE_PUBLIC_API=set:1)
  endif()
endfunction()

# velmora_gui_test(NAME SCRIPT ARGS... [SHARDS N]): a Python client that drives a program
# through the accessibility tree, in a virtual display and a session bus of its own. With
# SHARDS, the file's tests are split into N entries (NAME_gui_KofN) that each run every
# N-th test: a file whose tests take minutes in a row keeps within the time-out on a
# loaded machine. The file must hand unittest velmora_atspi.load_shard as load_tests.
function(velmora_gui_test name script)
  cmake_parse_arguments(PARSE_ARGV 2 gui "" "SHARDS" "")
  math(EXPR timeout "180 * ${VELMORA_TEST_TIME_SCALE}")
  set(environment "PYTHONPATH=${CMAKE_SOURCE_DIR}/tests/support/gui;VELMORA_TEST_PNG_DIR=${CMAKE_BINARY_DIR}/test-png")
  set(entries ${name}_gui)
  if(gui_SHARDS)
    set(entries "")
    foreach(shard RANGE 1 ${gui_SHARDS})
      list(APPEND entries "${name}_gui_${shard}of${gui_SHARDS}")
    endforeach()
  endif()
  set(shard 0)
  foreach(entry IN LISTS entries)
    math(EXPR shard "${shard} + 1")
    add_test(NAME ${entry}
      COMMAND ${CMAKE_SOURCE_DIR}/tests/support/run-with-xvfb.sh 1280x1024
              dbus-run-session -- /usr/bin/python3 ${script} ${gui_UNPARSED_ARGUMENTS})
    set(entryEnvironment ${environment})
    if(gui_SHARDS)
      list(APPEND entryEnvironment "VELMORA_GUI_SHARD=${shard}/${gui_SHARDS}")
    endif()
    set_tests_properties(${entry} PROPERTIES LABELS "gui;${name}" TIMEOUT ${timeout} ENVIRONMENT "${entryEnvironment}")
  endforeach()
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/LazyLinking.cmake)
