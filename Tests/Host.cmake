# Scroll views, tables, gestures and page dots of the platform's UIKit; the headless driver and the window host.
plumet_test(ScrollTests
  ${CMAKE_CURRENT_LIST_DIR}/Platform/UIKit/ScrollViewTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Platform/UIKit/ScrollGestureTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Platform/UIKit/ScrollPageControlTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Platform/UIKit/TableViewTests.cpp
  LIBS PlatformUIKit)
plumet_test(HostTests
  ${CMAKE_CURRENT_LIST_DIR}/Platform/Host/HeadlessDriverTests.cpp
  LIBS PlatformHost)
# The window host's tests open a real SDL window. SDL keeps its message-bus connection (libdbus) for
# the life of the process, with no call of SDL 2.26 that frees it, and parts of it are allocated in a
# module it unloads again, so no suppression can name them: leak detection is off for these alone.
add_executable(WindowHostTests ${CMAKE_CURRENT_LIST_DIR}/Platform/Host/WindowHostTests.cpp)
target_link_libraries(WindowHostTests PRIVATE GTest::gtest GTest::gtest_main PlatformHost PkgConfig::PLUMET_SDL2)
gtest_discover_tests(WindowHostTests DISCOVERY_TIMEOUT 60
  PROPERTIES TIMEOUT 300 ENVIRONMENT "ASAN_OPTIONS=abort_on_error=1:detect_leaks=0")
