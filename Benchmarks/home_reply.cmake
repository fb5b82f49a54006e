plumet_benchmark(home_reply ${CMAKE_CURRENT_LIST_DIR}/home_reply.cpp AppHomeViews PlumetResources)
