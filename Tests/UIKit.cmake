find_package(ZLIB REQUIRED)
plumet_test(UIKitTests
  ${CMAKE_CURRENT_SOURCE_DIR}/Platform/UIKit/ViewTests.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/Platform/UIKit/ControlTests.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/Platform/UIKit/ControllerTests.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/Platform/UIKit/ModalTests.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/Platform/UIKit/CategoryTests.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/Classes/Common/Additions/UILabelWholeTextTests.cpp
  LIBS PlatformUIKit AppCommonUIAdditions ZLIB::ZLIB)
target_include_directories(UIKitTests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/Platform/UIKit)

plumet_test(RenderTests
  ${CMAKE_CURRENT_SOURCE_DIR}/Platform/Render/ImageTests.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/Platform/Render/TextTests.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/Platform/Render/DemoScreenTests.cpp
  LIBS PlatformRender PlatformUIKit ZLIB::ZLIB)
target_compile_definitions(RenderTests PRIVATE PLUMET_TEST_OUTPUT_DIR="${CMAKE_BINARY_DIR}")
