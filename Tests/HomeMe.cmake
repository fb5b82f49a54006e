# The home screen's me panel, its sharing and the loyalty-point options, against the local service.
if(TARGET PlumetApp AND TARGET PlatformHost AND TARGET PlumetResources AND TARGET LocalServiceLib)
  plumet_test(HomeMeTests
    ${CMAKE_CURRENT_LIST_DIR}/Classes/Home/Me/HomeMePanelTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Classes/Home/Me/HomeSharingTests.cpp
    LIBS PlumetApp PlatformHost PlumetResources LocalServiceLib)
  target_include_directories(HomeMeTests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/Classes/Home)
  target_compile_definitions(HomeMeTests PRIVATE PLUMET_TEST_OUTPUT_DIR="${CMAKE_BINARY_DIR}")
endif()
