# Sales statistics, rankings, rebates and the line chart.
if(TARGET AppStatistics AND TARGET PlatformHost AND TARGET PlumetResources)
  plumet_test(StatisticsChartTests
    ${CMAKE_CURRENT_LIST_DIR}/Classes/Statistics/QVGraphViewTests.cpp
    LIBS AppStatistics AppHomeViews PlatformHost PlumetResources)
  target_include_directories(StatisticsChartTests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/Classes/Home)
  target_compile_definitions(StatisticsChartTests PRIVATE PLUMET_TEST_OUTPUT_DIR="${CMAKE_BINARY_DIR}")
endif()
