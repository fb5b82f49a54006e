# The two programs as a person starts them: their arguments, settings, display, homes and port.
if(TARGET plumet AND TARGET plumet-service AND TARGET LocalServiceLib)
  plumet_test(ProgramTests ${CMAKE_CURRENT_LIST_DIR}/Programs/ProgramArgumentsTests.cpp
              ${CMAKE_CURRENT_LIST_DIR}/Programs/ProgramStartTests.cpp
              ${CMAKE_CURRENT_LIST_DIR}/Programs/ProgramScriptTests.cpp LIBS LocalServiceLib)
  target_compile_definitions(ProgramTests PRIVATE PLUMET_APP="$<TARGET_FILE:plumet>"
                             PLUMET_SERVICE="$<TARGET_FILE:plumet-service>"
                             PLUMET_RUN_SCRIPT="${PROJECT_SOURCE_DIR}/scripts/run"
                             PLUMET_TEST_SCRIPT="${PROJECT_SOURCE_DIR}/scripts/test"
                             PLUMET_CHECK_TOURS_SCRIPT="${PROJECT_SOURCE_DIR}/scripts/check-tours"
                             PLUMET_MEASURE_SCRIPT="${PROJECT_SOURCE_DIR}/scripts/measure-service"
                             PLUMET_CTEST_VERDICT="${PROJECT_SOURCE_DIR}/scripts/lib/ctest-verdict.sh")
  add_dependencies(ProgramTests plumet plumet-service)
endif()
