plumet_benchmark(list_scroll ${CMAKE_CURRENT_LIST_DIR}/list_scroll.cpp PlumetApp LocalServiceLib PlumetResources)
