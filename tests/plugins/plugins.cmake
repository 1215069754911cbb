# Small plug-ins that the plug-in host tests copy into temporary folders and load. They land
# outside bin/plugins, which the engine itself scans.
if(NOT TARGET application_tests)
  return()
endif()

set(ULM_TEST_PLUGIN_DIR ${CMAKE_BINARY_DIR}/test_plugins)

function(ulm_test_plugin name)
  add_library(${name} MODULE ${CMAKE_SOURCE_DIR}/tests/plugins/test_plugin.c)
  set_target_properties(${name} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${ULM_TEST_PLUGIN_DIR})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/runtime ${LUAJIT_INCLUDE_DIRS})
  target_compile_definitions(${name} PRIVATE ${ARGN})
  target_compile_options(${name} PRIVATE ${ULM_WARNINGS})
  target_link_libraries(${name} PRIVATE ${CMAKE_DL_LIBS})
  ulm_test_runs(application_tests ${name})
endfunction()

ulm_test_plugin(test_plugin_client TEST_PLUGIN_TYPE_FLAGS=1)
ulm_test_plugin(test_plugin_server TEST_PLUGIN_TYPE_FLAGS=2)
ulm_test_plugin(test_plugin_compiler TEST_PLUGIN_TYPE_FLAGS=4)
ulm_test_plugin(test_plugin_null_record TEST_PLUGIN_NULL_RECORD)
ulm_test_plugin(test_plugin_no_export TEST_PLUGIN_NO_EXPORT)

# Only the files that use the path get it (see light_fx.cmake).
set_property(SOURCE tests/application/plugin/plugin_manager_test.cpp tests/application/plugin/plugin_hooks_test.cpp
             tests/application/game/engine_errors_test.cpp APPEND PROPERTY
             COMPILE_DEFINITIONS ULM_TEST_PLUGIN_DIR="${ULM_TEST_PLUGIN_DIR}")

# The engine runs' sound engine: pulls voice through the game table into files.
add_library(voice_sink MODULE ${CMAKE_SOURCE_DIR}/tests/plugins/voice_sink.c)
set_target_properties(voice_sink PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${ULM_TEST_PLUGIN_DIR})
target_include_directories(voice_sink PRIVATE ${CMAKE_SOURCE_DIR}/runtime)
target_compile_options(voice_sink PRIVATE ${ULM_WARNINGS})
target_link_libraries(voice_sink PRIVATE Threads::Threads)
ulm_test_runs(application_tests voice_sink)
