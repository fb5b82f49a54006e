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
if(TARGET PlumetApp AND TARGET PlatformHost AND TARGET PlumetResources AND TARGET LocalServiceLib)
  plumet_test(InformationWebTests
    ${CMAKE_CURRENT_LIST_DIR}/Classes/Information/Web/InfoWebFilterTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Classes/Information/Web/InfoWebAddShareTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Classes/Information/Web/InfoWebPaymentTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Classes/Information/Web/PreviewTests.cpp
    LIBS PlumetApp PlatformHost PlumetResources LocalServiceLib PkgConfig::WEB_TEST_HTTPLIB OpenSSL::Crypto)
  target_include_directories(InformationWebTests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/Platform/Net)
  target_compile_definitions(InformationWebTests PRIVATE PLUMET_TEST_OUTPUT_DIR="${CMAKE_BINARY_DIR}")
endif()
