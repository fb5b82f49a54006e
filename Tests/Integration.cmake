# Across folders: the app's side against the local service.
if(TARGET LocalServiceLib AND TARGET AppCommonService)
  plumet_test(IntegrationTests
    ${CMAKE_CURRENT_SOURCE_DIR}/Integration/RequestRoadTests.cpp
    LIBS AppCommonService LocalServiceLib)
endif()
