# A peripheral plug-in library as the engine loads it: "<name>.so" without the "lib" prefix in
# bin/plugins, exporting only `get_plugin_api`. Plug-in code includes only the engine's C headers
# (and LuaJIT's, which they include) and reaches the engine through the tables alone, so nothing
# may stay undefined.
function(ulm_peripheral_plugin name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEFINITIONS;LINK_OPTIONS" ${ARGN})
  add_library(${name} MODULE ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".so"
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/runtime/plugins ${CMAKE_SOURCE_DIR}/runtime
    ${LUAJIT_INCLUDE_DIRS})
  target_compile_definitions(${name} PRIVATE ${ARG_DEFINITIONS})
  target_compile_options(${name} PRIVATE ${ULM_WARNINGS})
  target_link_options(${name} PRIVATE ${ULM_NO_UNDEFINED} ${ARG_LINK_OPTIONS})
  target_link_libraries(${name} PRIVATE ${CMAKE_DL_LIBS})
endfunction()

# Stand-in SDK libraries land here, apart from bin/ and bin/plugins, so that no bridge finds one
# unless a test puts it beside the plug-in.
set(ULM_STAND_IN_DIR ${CMAKE_BINARY_DIR}/stand_in_sdks)
