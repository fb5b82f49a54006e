# The home screen's recommend and store panels against the in-process local service.
if(TARGET PlumetApp AND TARGET PlatformHost AND TARGET PlumetResources AND TARGET LocalServiceLib)
  plumet_test(HomePanelsTests
    ${CMAKE_CURRENT_LIST_DIR}/Classes/Home/Panels/HomeRecommendPanelTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Classes/Home/Panels/HomeStorePanelTests.cpp
    LIBS PlumetApp PlatformHost PlumetResources LocalServiceLib)
  target_compile_definitions(HomePanelsTests PRIVATE PLUMET_TEST_OUTPUT_DIR="${CMAKE_BINARY_DIR}")
endif()
