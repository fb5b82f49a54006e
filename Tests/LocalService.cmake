plumet_test(LocalServiceTests
  ${CMAKE_CURRENT_SOURCE_DIR}/LocalService/ServiceClient.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/LocalService/LocalServiceTests.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/LocalService/HomeOperationsTests.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/LocalService/SlowClientTests.cpp
  LIBS LocalServiceLib OpenSSL::Crypto)
