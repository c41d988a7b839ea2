# The engine's whole per-sample chain as the plug-in runs it.
add_executable(dsp_bench ${CMAKE_CURRENT_LIST_DIR}/dsp_bench.cpp)
target_include_directories(dsp_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/dsp)
target_link_libraries(dsp_bench PRIVATE orvanta_dsp benchmark::benchmark_main)
