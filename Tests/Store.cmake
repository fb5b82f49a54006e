# The store editing screens and the service operations they send.
plumet_test(StoreServiceTests
  ${CMAKE_CURRENT_SOURCE_DIR}/LocalService/ServiceClient.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/LocalService/StoreOperationsTests.cpp
  LIBS LocalServiceLib OpenSSL::Crypto)
