# Orders and customers: the service's operations, and the screens against the in-process service.
if(TARGET LocalServiceLib)
  plumet_test(OrderOperationsTests
    ${CMAKE_CURRENT_SOURCE_DIR}/LocalService/ServiceClient.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/LocalService/OrderOperationsTests.cpp
    LIBS LocalServiceLib OpenSSL::Crypto)
endif()
if(TARGET PlumetApp AND TARGET PlatformHost AND TARGET PlumetResources AND TARGET LocalServiceLib)
  plumet_test(OrderScreensTests
    ${CMAKE_CURRENT_LIST_DIR}/Classes/Orders/OrderDetailTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Classes/Orders/CustomerTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Classes/Orders/OrderCodesTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Classes/Orders/OrderListTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Classes/Orders/PaymentReminderTests.cpp
    LIBS PlumetApp PlatformHost PlumetResources LocalServiceLib)
  target_include_directories(OrderScreensTests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/Classes/Home)
  target_compile_definitions(OrderScreensTests PRIVATE PLUMET_TEST_OUTPUT_DIR="${CMAKE_BINARY_DIR}")
endif()
