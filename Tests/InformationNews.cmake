# The news and promotions list, the about, help and feedback screens, and the news operation of the service.
if(TARGET LocalServiceLib)
  plumet_test(InformationNewsServiceTests
    ${CMAKE_CURRENT_SOURCE_DIR}/LocalService/ServiceClient.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/Classes/Information/News/InformationOperationsTests.cpp
    LIBS LocalServiceLib OpenSSL::Crypto)
  target_include_directories(InformationNewsServiceTests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/LocalService)
endif()
if(TARGET PlumetApp AND TARGET PlatformHost AND TARGET PlumetResources AND TARGET LocalServiceLib)
  plumet_test(InformationNewsTests
    ${CMAKE_CURRENT_LIST_DIR}/Classes/Information/News/InformationPagesTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Classes/Information/News/InformationListTests.cpp
    LIBS PlumetApp PlatformHost PlumetResources LocalServiceLib)
  target_include_directories(InformationNewsTests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/Classes/Home)
  target_compile_definitions(InformationNewsTests PRIVATE PLUMET_TEST_OUTPUT_DIR="${CMAKE_BINARY_DIR}")
endif()
