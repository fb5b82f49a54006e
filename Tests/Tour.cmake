# The tour over every part of the app, on both screen heights.
if(TARGET PlumetTour AND TARGET LocalServiceLib)
  plumet_test(TourTests
    ${CMAKE_CURRENT_LIST_DIR}/Classes/Tour/TourTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Classes/Tour/TourWalkerTests.cpp
    LIBS PlumetTour PlatformHost LocalServiceLib PlumetResources)
endif()
