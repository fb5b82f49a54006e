# The product group list, detail and sharing against the in-process local service.
if(TARGET PlumetApp AND TARGET PlatformHost AND TARGET PlumetResources AND TARGET LocalServiceLib)
  plumet_test(GroupScreensTests
    ${CMAKE_CURRENT_LIST_DIR}/Classes/Store/CombinationListTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Classes/Store/CombinationDetailTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Classes/Store/CombinationSharingTests.cpp
    LIBS PlumetApp PlatformHost PlumetResources LocalServiceLib)
  target_include_directories(GroupScreensTests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/Classes/Home)
  target_compile_definitions(GroupScreensTests PRIVATE PLUMET_TEST_OUTPUT_DIR="${CMAKE_BINARY_DIR}")
endif()
