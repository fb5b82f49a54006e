# The news and promotions list, the about, help and feedback screens, and the news operation of the service.
if(TARGET LocalServiceLib)
  plumet_test(InformationNewsServiceTests
    ${CMAKE_CURRENT_SOURCE_DIR}/LocalService/ServiceClient.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/Classes/Information/News/InformationOperationsTests.cpp
    LIBS LocalServiceLib OpenSSL::Crypto)
  target_include_directories(InformationNewsServiceTests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/LocalService)
endif()
