# Sales statistics, rankings, rebates and the line chart.
if(TARGET PlumetApp AND TARGET PlatformHost AND TARGET PlumetResources)
  plumet_test(StatisticsChartTests
    ${CMAKE_CURRENT_LIST_DIR}/Classes/Statistics/QVGraphViewTests.cpp
    LIBS PlumetApp PlatformHost PlumetResources)
  target_include_directories(StatisticsChartTests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/Classes/Home)
  target_compile_definitions(StatisticsChartTests PRIVATE PLUMET_TEST_OUTPUT_DIR="${CMAKE_BINARY_DIR}")
endif()

plumet_test(StatisticsServiceTests
  ${CMAKE_CURRENT_LIST_DIR}/LocalService/ServiceClient.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LocalService/StatisticsOperationsTests.cpp
  LIBS LocalServiceLib OpenSSL::Crypto SQLite::SQLite3)

if(TARGET PlumetApp AND TARGET PlatformHost AND TARGET PlumetResources AND TARGET LocalServiceLib)
  plumet_test(StatisticsScreenTests
    ${CMAKE_CURRENT_LIST_DIR}/Classes/Statistics/SalesManagementTests.cpp
    LIBS PlumetApp PlatformHost PlumetResources LocalServiceLib)
  target_include_directories(StatisticsScreenTests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/Classes/Home
    ${CMAKE_CURRENT_LIST_DIR}/Classes/Statistics)
  target_compile_definitions(StatisticsScreenTests PRIVATE PLUMET_TEST_OUTPUT_DIR="${CMAKE_BINARY_DIR}")
endif()
if(TARGET StatisticsScreenTests)
  target_sources(StatisticsScreenTests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/Classes/Statistics/RankingsTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Classes/Statistics/RebatesTests.cpp)
endif()
