# The home screen's views and records: product row, store tile, ads carousel, record reads.
if(TARGET PlumetApp AND TARGET PlatformHost AND TARGET PlumetResources)
  plumet_test(HomeViewsTests
    ${CMAKE_CURRENT_LIST_DIR}/Classes/Home/HomeRecordsTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Classes/Home/CommodityCellTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Classes/Home/storePageItemTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Classes/Home/CycleScrollViewTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Classes/Home/HomeViewsPictureTests.cpp
    LIBS PlumetApp PlatformHost PlumetResources)
  target_compile_definitions(HomeViewsTests PRIVATE PLUMET_TEST_OUTPUT_DIR="${CMAKE_BINARY_DIR}")
endif()
# The home-screen core against the in-process local service.
if(TARGET PlumetApp AND TARGET PlatformHost AND TARGET PlumetResources AND TARGET LocalServiceLib)
  plumet_test(HomeScreenCoreTests
    ${CMAKE_CURRENT_LIST_DIR}/Classes/Home/HomeScreenCoreTests.cpp
    LIBS PlumetApp PlatformHost PlumetResources LocalServiceLib)
  target_compile_definitions(HomeScreenCoreTests PRIVATE PLUMET_TEST_OUTPUT_DIR="${CMAKE_BINARY_DIR}")
endif()
