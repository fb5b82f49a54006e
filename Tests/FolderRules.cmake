# The include lines of Classes/ against the folder tables of the maintainers' guide, and those of
# Platform/ and LocalService/ against its layer diagram; it reads them from the source tree as they are.
plumet_test(FolderRulesTests ${CMAKE_CURRENT_SOURCE_DIR}/Classes/FolderRulesTests.cpp)
target_compile_definitions(FolderRulesTests PRIVATE PLUMET_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
