# Random sequences of updates, interruptions, users and power cycles against the settings
# promise: simulated units in the test, quilbsl-cli as real processes. scripts/torture runs
# it for longer.
quil_add_test_folder(torture LIBS quil_update nlohmann_json::nlohmann_json TIMEOUT 900)
if(TARGET test_torture)
  target_sources(test_torture PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/cli/cli_process.cpp)
  add_dependencies(test_torture quilbsl-cli)
endif()
