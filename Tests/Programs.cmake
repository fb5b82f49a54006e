# The two programs as a person starts them: their arguments, settings files and port.
if(TARGET plumet AND TARGET plumet-service AND TARGET LocalServiceLib)
  plumet_test(ProgramTests ${CMAKE_CURRENT_LIST_DIR}/Programs/ProgramArgumentsTests.cpp LIBS LocalServiceLib)
  target_compile_definitions(ProgramTests PRIVATE PLUMET_APP="$<TARGET_FILE:plumet>"
                             PLUMET_SERVICE="$<TARGET_FILE:plumet-service>")
  add_dependencies(ProgramTests plumet plumet-service)
endif()
