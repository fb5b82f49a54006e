find_package(ZLIB REQUIRED)
# Debian ships cpp-httplib as a header and a shared library built with its own flags.
pkg_check_modules(KITS_TEST_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
plumet_test(KitsTests
  ${CMAKE_CURRENT_SOURCE_DIR}/Platform/Kits/ClientKitsTests.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/Platform/Kits/SocialSharingTests.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/Platform/Kits/ShareViewsTests.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/Platform/Kits/OverlayTests.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/Platform/Kits/RefreshTests.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/Platform/Kits/RemoteImageTests.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/Platform/Kits/ResourcesTests.cpp
  LIBS PlatformKits PlumetResources PkgConfig::KITS_TEST_HTTPLIB Threads::Threads ZLIB::ZLIB)
