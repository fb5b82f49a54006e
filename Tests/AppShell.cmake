# The app shell: start-up, login, push notifications, the root tab bar, the first-run guide and the tour;
# and the helpers every screen carries (colour, alerts, share results, tween).
if(TARGET AppCommonScreen)
  plumet_test(AppCommonScreenTests
    ${CMAKE_CURRENT_LIST_DIR}/Classes/Common/Additions/Screen/ScreenHelpersTests.cpp
    LIBS AppCommonScreen AppCommonSettings)
endif()
if(TARGET PlumetApp AND TARGET PlumetTour AND TARGET LocalServiceLib)
  plumet_test(AppShellTests
    ${CMAKE_CURRENT_LIST_DIR}/Classes/AppShell/StartupTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Classes/AppShell/PushAndTabBarTests.cpp
    LIBS PlumetApp PlumetTour PlatformHost LocalServiceLib PlumetResources)
endif()
