# The peripheral plug-ins' tests: they load the built plug-ins through the engine's plug-in host,
# each test from a folder of its own, with or without a stand-in SDK beside the plug-in.
if(NOT ULM_TESTS OR ULM_FUZZ OR NOT TARGET application)
  return()
endif()

set(PERIPHERAL_TEST_DIR ${CMAKE_SOURCE_DIR}/tests/plugins/peripheral)
add_executable(peripheral_plugin_tests
  ${PERIPHERAL_TEST_DIR}/exitwatch_test.cpp
  ${PERIPHERAL_TEST_DIR}/gazeline_test.cpp
  ${PERIPHERAL_TEST_DIR}/glowkey_test.cpp
  ${PERIPHERAL_TEST_DIR}/ledhue_test.cpp
  ${PERIPHERAL_TEST_DIR}/peripheral_test_support.cpp
  ${PERIPHERAL_TEST_DIR}/plugin_records_test.cpp)
target_include_directories(peripheral_plugin_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/platform
  ${CMAKE_SOURCE_DIR}/runtime/plugins)
target_compile_options(peripheral_plugin_tests PRIVATE ${ULM_WARNINGS})
target_link_libraries(peripheral_plugin_tests PRIVATE application GTest::gtest GTest::gmock GTest::gtest_main
  Threads::Threads)
ulm_test_settings(peripheral_plugin_tests)

# The built files' absolute paths reach only the support file, which hands them on as constants: on
# the whole target they would keep every test file of a fresh clone in another folder out of the
# compiler cache.
set(PERIPHERAL_TEST_FILES
  GLOWKEY_RELEASE=glowkey_pluginw64_release
  LEDHUE_DEV=ledhue_pluginw64_dev
  LEDHUE_RELEASE=ledhue_pluginw64_release
  GAZELINE_RELEASE=gazeline_pluginw64_release
  EXITWATCH_DEV=exitwatch_pluginw64_dev
  EXITWATCH_RELEASE=exitwatch_pluginw64_release
  IMAGEFETCH_RELEASE=imagefetch_pluginw64_release
  CHROMA_STAND_IN=chroma_editor_stand_in
  CHROMA_STAND_IN_WITHOUT_CLOSE_ALL=chroma_editor_stand_in_without_close_all
  CUE_STAND_IN=cue_sdk_stand_in
  GAZE_STAND_IN=gaze_sdk_stand_in)
foreach(entry ${PERIPHERAL_TEST_FILES})
  string(REPLACE "=" ";" pair ${entry})
  list(GET pair 0 macro)
  list(GET pair 1 target)
  set_property(SOURCE ${PERIPHERAL_TEST_DIR}/peripheral_test_support.cpp APPEND PROPERTY
    COMPILE_DEFINITIONS BUILT_${macro}="$<TARGET_FILE:${target}>")
  ulm_test_runs(peripheral_plugin_tests ${target})
endforeach()

ulm_add_test_program(peripheral_plugin_tests)
