pkg_check_modules(NET_TEST_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
plumet_test(NetTests
  ${CMAKE_CURRENT_SOURCE_DIR}/Platform/Net/HTTPExchangeTests.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/Platform/Net/ImageLoaderTests.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/Platform/Net/ConnectionReuseTests.cpp
  LIBS PlatformNet PkgConfig::NET_TEST_HTTPLIB OpenSSL::Crypto)
# The client's own header, for its count of wake-ups.
target_include_directories(NetTests PRIVATE ${PROJECT_SOURCE_DIR}/Platform/Net/src)
pkg_check_modules(NET_TEST_CURL REQUIRED IMPORTED_TARGET libcurl)
# Its own program: it replaces the allocator and two of libcurl's calls.
plumet_test(NetShortOfMemoryTests
  ${CMAKE_CURRENT_SOURCE_DIR}/Platform/Net/ShortOfMemoryTests.cpp
  LIBS PlatformNet PkgConfig::NET_TEST_HTTPLIB PkgConfig::NET_TEST_CURL ${CMAKE_DL_LIBS})
target_include_directories(NetShortOfMemoryTests PRIVATE ${PROJECT_SOURCE_DIR}/Platform/Net/src)
plumet_test(ServiceTests
  ${CMAKE_CURRENT_SOURCE_DIR}/Classes/Common/Service/EnvelopeAndSignatureTests.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/Classes/Common/Service/NetWebServiceRequestTests.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/Classes/Common/Service/ServiceRequestKitTests.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/Classes/Common/Service/WebServiceHelperTests.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/Classes/Common/Service/RequestKeychainTests.cpp
  LIBS AppCommonService PkgConfig::NET_TEST_HTTPLIB OpenSSL::Crypto)
