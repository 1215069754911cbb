# The fake lighting library that the lighting service's tests load: a complete one and one that
# lacks an entry point. They land outside bin/, where nothing else looks for them.
if(NOT TARGET application_tests)
  return()
endif()

set(ULM_TEST_LIGHT_FX_DIR ${CMAKE_BINARY_DIR}/test_light_fx)

function(ulm_fake_light_fx name output)
  add_library(${name} MODULE ${CMAKE_SOURCE_DIR}/tests/light_fx/fake_light_fx.c)
  set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${output} SUFFIX ".so"
                        LIBRARY_OUTPUT_DIRECTORY ${ULM_TEST_LIGHT_FX_DIR} C_VISIBILITY_PRESET hidden)
  target_compile_definitions(${name} PRIVATE ${ARGN})
  target_compile_options(${name} PRIVATE ${ULM_WARNINGS})
  target_link_libraries(${name} PRIVATE Threads::Threads)
  ulm_test_runs(application_tests ${name})
endfunction()

ulm_fake_light_fx(fake_light_fx LightFX)
ulm_fake_light_fx(fake_light_fx_incomplete LightFX_incomplete FAKE_LFX_INCOMPLETE)

# Absolute paths go only to the files that use them: on the whole target they would keep every
# test file of a fresh clone in another folder out of the compiler cache.
set_property(SOURCE tests/application/services/light_fx_service_test.cpp APPEND PROPERTY
             COMPILE_DEFINITIONS ULM_TEST_LIGHT_FX_DIR="${ULM_TEST_LIGHT_FX_DIR}")
