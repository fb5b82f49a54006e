plumet_benchmark(tour_memory ${CMAKE_CURRENT_LIST_DIR}/tour_memory.cpp LocalServiceLib PlatformFoundation)
target_compile_definitions(tour_memory PRIVATE PLUMET_APP_BINARY="$<TARGET_FILE:plumet>")
add_dependencies(tour_memory plumet)
