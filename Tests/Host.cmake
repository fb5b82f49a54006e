# Scroll views, tables, gestures and page dots of the platform's UIKit; the headless driver and the window host.
plumet_test(ScrollTests
  ${CMAKE_CURRENT_LIST_DIR}/Platform/UIKit/ScrollViewTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Platform/UIKit/ScrollGestureTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Platform/UIKit/ScrollPageControlTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Platform/UIKit/TableViewTests.cpp
  LIBS PlatformUIKit)
plumet_test(HostTests
  ${CMAKE_CURRENT_LIST_DIR}/Platform/Host/HeadlessDriverTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Platform/Host/WindowHostTests.cpp
  LIBS PlatformHost PkgConfig::PLUMET_SDL2)
