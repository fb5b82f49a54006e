# The store editing screens and the service operations they send.
plumet_test(StoreServiceTests
  ${CMAKE_CURRENT_SOURCE_DIR}/LocalService/ServiceClient.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/LocalService/StoreOperationsTests.cpp
  LIBS LocalServiceLib OpenSSL::Crypto)

# The picker tile and the store screens against the in-process local service.
if(TARGET PlumetApp AND TARGET PlatformHost AND TARGET PlumetResources AND TARGET LocalServiceLib)
  plumet_test(StoreScreensTests
    ${CMAKE_CURRENT_LIST_DIR}/Classes/Store/commodityItemTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Classes/Store/SelectCommodityTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Classes/Store/EditShopTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Classes/Store/EditProductTests.cpp
    LIBS PlumetApp PlatformHost PlumetResources LocalServiceLib)
  target_include_directories(StoreScreensTests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/Classes/Home)
  target_compile_definitions(StoreScreensTests PRIVATE PLUMET_TEST_OUTPUT_DIR="${CMAKE_BINARY_DIR}")
endif()

# The product group editor against the in-process local service.
if(TARGET PlumetApp AND TARGET PlatformHost AND TARGET PlumetResources AND TARGET LocalServiceLib)
  plumet_test(CombinationDataTests
    ${CMAKE_CURRENT_LIST_DIR}/Classes/Store/CombinationDataTests.cpp
    LIBS PlumetApp PlatformHost PlumetResources LocalServiceLib)
  target_include_directories(CombinationDataTests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/Classes/Home)
  target_compile_definitions(CombinationDataTests PRIVATE PLUMET_TEST_OUTPUT_DIR="${CMAKE_BINARY_DIR}")
endif()

# The store screens opened from the tab roots of the real tab bar.
if(TARGET PlumetApp AND TARGET PlatformHost AND TARGET LocalServiceLib)
  plumet_test(StoreTabsTests
    ${CMAKE_CURRENT_LIST_DIR}/Classes/Store/StoreFromTabsTests.cpp
    LIBS PlumetApp PlatformHost LocalServiceLib PlumetResources)
endif()
