plumet_benchmark(uikit_draw ${CMAKE_CURRENT_SOURCE_DIR}/uikit_draw.cpp PlatformUIKit)
# The demo screen is the one the drawing tests check.
target_include_directories(uikit_draw PRIVATE ${PROJECT_SOURCE_DIR}/Tests/Platform/Render)
