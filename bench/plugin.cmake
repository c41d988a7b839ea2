# The plug-in's audio block routine: the whole chain per block, as the host's audio thread runs it.
add_executable(plugin_bench ${CMAKE_CURRENT_LIST_DIR}/PluginBlockBench.cpp)
target_link_libraries(plugin_bench PRIVATE orvanta_plugin iplug_graphics_offscreen benchmark::benchmark_main)
