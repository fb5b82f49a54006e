# Orders and customers: the service's operations, and the screens against the in-process service.
if(TARGET LocalServiceLib)
  plumet_test(OrderOperationsTests
    ${CMAKE_CURRENT_SOURCE_DIR}/LocalService/ServiceClient.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/LocalService/OrderOperationsTests.cpp
    LIBS LocalServiceLib OpenSSL::Crypto)
endif()
