# Drawing cost of the editor's canvas: a full frame of typical controls, and an idle frame.
if(TARGET orvanta_editor)
  add_executable(graphics_bench ${CMAKE_CURRENT_LIST_DIR}/GraphicsBench.cpp)
  target_link_libraries(graphics_bench PRIVATE orvanta_editor benchmark::benchmark benchmark::benchmark_main)
  target_compile_definitions(graphics_bench PRIVATE
    ORVANTA_FONT_DIRS="/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF:/usr/share/fonts/truetype/roboto/unhinted")
endif()
