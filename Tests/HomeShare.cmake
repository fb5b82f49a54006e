# The share panel: its grid, what each target tells the owner, the owners' layer and holder, the posts.
if(TARGET PlumetApp AND TARGET PlatformHost AND TARGET PlumetResources)
  plumet_test(HomeShareTests
    ${CMAKE_CURRENT_LIST_DIR}/Classes/Home/Share/MySheetViewTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Classes/Home/Share/MySheetPostingTests.cpp
    LIBS PlumetApp PlatformHost PlumetResources)
  target_compile_definitions(HomeShareTests PRIVATE PLUMET_TEST_OUTPUT_DIR="${CMAKE_BINARY_DIR}")
endif()
