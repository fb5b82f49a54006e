# The three tab roots in the real tab bar after a login, against the in-process local service.
if(TARGET PlumetApp AND TARGET LocalServiceLib AND TARGET PlatformHost)
  plumet_test(HomeTabsTests
    ${CMAKE_CURRENT_LIST_DIR}/Classes/Home/Tabs/HomeTabsTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Classes/Home/Tabs/RecommendTabTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Classes/Home/Tabs/StoreTabTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Classes/Home/Tabs/MeTabTests.cpp
    LIBS PlumetApp PlatformHost LocalServiceLib PlumetResources)
  target_compile_definitions(HomeTabsTests PRIVATE PLUMET_TEST_OUTPUT_DIR="${CMAKE_BINARY_DIR}")
endif()
