# One repeats measurement, as the worker runs it while a knob moves.
add_executable(repeats_bench ${CMAKE_CURRENT_LIST_DIR}/repeats_bench.cpp)
target_include_directories(repeats_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/dsp)
target_link_libraries(repeats_bench PRIVATE orvanta_dsp benchmark::benchmark_main)
