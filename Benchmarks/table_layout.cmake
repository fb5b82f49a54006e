plumet_benchmark(table_layout ${CMAKE_CURRENT_SOURCE_DIR}/table_layout.cpp PlatformUIKit)
