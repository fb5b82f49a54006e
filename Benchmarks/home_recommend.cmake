plumet_benchmark(home_recommend ${CMAKE_CURRENT_LIST_DIR}/home_recommend.cpp AppHomeViews PlumetResources)
