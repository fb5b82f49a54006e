plumet_test(LocalServiceTests
  ${CMAKE_CURRENT_SOURCE_DIR}/LocalService/ServiceClient.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/LocalService/LocalServiceTests.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/LocalService/HomeOperationsTests.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/LocalService/SlowClientTests.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/LocalService/ConnectionEngineTests.cpp
  LIBS LocalServiceLib OpenSSL::Crypto)
# The engine's own tests drive Connections directly.
target_include_directories(LocalServiceTests PRIVATE ${PROJECT_SOURCE_DIR}/LocalService/src)

plumet_test(HttpFramingTests
  ${CMAKE_CURRENT_SOURCE_DIR}/LocalService/HttpFramingTests.cpp
  LIBS LocalServiceLib)
target_include_directories(HttpFramingTests PRIVATE ${PROJECT_SOURCE_DIR}/LocalService/src)

plumet_test(OperationTableTests
  ${CMAKE_CURRENT_SOURCE_DIR}/LocalService/OperationTableTests.cpp
  LIBS LocalServiceLib)
target_include_directories(OperationTableTests PRIVATE ${PROJECT_SOURCE_DIR}/LocalService/src)

plumet_test(MemoryReserveTests
  ${CMAKE_CURRENT_SOURCE_DIR}/LocalService/MemoryReserveTests.cpp
  LIBS LocalServiceLib)
target_include_directories(MemoryReserveTests PRIVATE ${PROJECT_SOURCE_DIR}/LocalService/src)
