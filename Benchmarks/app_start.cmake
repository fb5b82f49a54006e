plumet_benchmark(app_start ${CMAKE_CURRENT_LIST_DIR}/app_start.cpp PlumetApp LocalServiceLib PlumetResources)
