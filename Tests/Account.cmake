find_package(ZLIB REQUIRED)
# Account: registration, store creation, passwords; the service's operations and the screens.
if(TARGET LocalServiceLib)
  plumet_test(AccountOperationsTests
    ${CMAKE_CURRENT_SOURCE_DIR}/LocalService/ServiceClient.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/LocalService/AccountOperationsTests.cpp
    LIBS LocalServiceLib OpenSSL::Crypto ZLIB::ZLIB SQLite::SQLite3)
endif()
if(TARGET PlumetApp AND TARGET PlumetTour AND TARGET LocalServiceLib)
  plumet_test(AccountScreensTests
    ${CMAKE_CURRENT_LIST_DIR}/Classes/Account/RegistrationTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Classes/Account/StoreCreationTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Classes/Account/PasswordTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Classes/Account/AccountSettingsTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Classes/Account/BankCardTests.cpp
    LIBS PlumetApp PlumetTour PlatformHost LocalServiceLib PlumetResources)
  target_include_directories(AccountScreensTests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/Classes/AppShell)
endif()
