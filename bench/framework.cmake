# The VST 3 glue's own cost per block: parameter queues, sample conversion, buffer routing.
add_executable(framework_bench ${CMAKE_CURRENT_LIST_DIR}/FrameworkProcessBench.cpp)
target_link_libraries(framework_bench PRIVATE orvanta_plugin iplug_graphics_offscreen benchmark::benchmark)
