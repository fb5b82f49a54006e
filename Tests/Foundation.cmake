# The platform's Foundation part, the Foundation-based additions and the settings singleton.
plumet_test(FoundationTests
  ${CMAKE_CURRENT_LIST_DIR}/Platform/Foundation/RunLoopTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Platform/Foundation/ValuesTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Platform/Foundation/StorageTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Platform/Foundation/KeychainTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Platform/Foundation/DateTests.cpp
  LIBS PlatformFoundation)
if(TARGET AppCommonAdditions)
  plumet_test(AdditionsTests
    ${CMAKE_CURRENT_LIST_DIR}/Classes/Common/Additions/StringAdditionsTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Classes/Common/Additions/DeviceHelperTests.cpp
    LIBS AppCommonAdditions)
endif()
if(TARGET AppCommonSettings)
  plumet_test(SettingsTests
    ${CMAKE_CURRENT_LIST_DIR}/Classes/Common/Service/Settings/UserSqlListTests.cpp
    LIBS AppCommonSettings SQLite::SQLite3)
endif()
