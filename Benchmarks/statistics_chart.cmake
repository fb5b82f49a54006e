plumet_benchmark(statistics_chart ${CMAKE_CURRENT_SOURCE_DIR}/statistics_chart.cpp PlumetApp)
