# The home screen's replies, paging and failure recovery against the in-process local service.
if(TARGET PlumetApp AND TARGET PlatformHost AND TARGET PlumetResources AND TARGET LocalServiceLib)
  plumet_test(HomeRepliesTests
    ${CMAKE_CURRENT_LIST_DIR}/Classes/Home/Replies/HomeRepliesTests.cpp
    LIBS PlumetApp PlatformHost PlumetResources LocalServiceLib)
  target_compile_definitions(HomeRepliesTests PRIVATE PLUMET_TEST_OUTPUT_DIR="${CMAKE_BINARY_DIR}")
endif()
