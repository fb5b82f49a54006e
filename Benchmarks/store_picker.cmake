plumet_benchmark(store_picker ${CMAKE_CURRENT_LIST_DIR}/store_picker.cpp PlumetApp LocalServiceLib PlumetResources)
