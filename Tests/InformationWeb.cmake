# The web view, and the web page screens on it.
pkg_check_modules(WEB_TEST_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
plumet_test(WebViewTests
  ${CMAKE_CURRENT_LIST_DIR}/Platform/UIKit/WebViewTests.cpp
  LIBS PlatformUIKit PlatformHost PkgConfig::WEB_TEST_HTTPLIB)
target_include_directories(WebViewTests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/Platform/Net)
plumet_test(WebOperationsTests
  ${CMAKE_CURRENT_LIST_DIR}/LocalService/ServiceClient.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LocalService/WebOperationsTests.cpp
  LIBS LocalServiceLib OpenSSL::Crypto)
