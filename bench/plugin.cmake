# The plug-in's audio block routine: the whole chain per block, as the host's audio thread runs it.
add_executable(plugin_bench ${CMAKE_CURRENT_LIST_DIR}/PluginBlockBench.cpp)
target_include_directories(plugin_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/dsp)
target_link_libraries(plugin_bench PRIVATE orvanta_plugin iplug_graphics_offscreen benchmark::benchmark_main)
# Fixed test signals through the audio routine as raw samples, for comparing builds (compare.sh).
add_executable(plugin_render ${CMAKE_CURRENT_LIST_DIR}/PluginRender.cpp)
target_include_directories(plugin_render PRIVATE ${PROJECT_SOURCE_DIR}/tests/dsp ${PROJECT_SOURCE_DIR}/tests/plugin)
target_link_libraries(plugin_render PRIVATE orvanta_plugin iplug_graphics_offscreen)
