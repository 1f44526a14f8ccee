# quilbsl-cli.exe (scripts/build-windows) under wine against simulated devices. Skipped, with the
# reason, when wine or the .exe is missing.
option(QUILBSL_WINE_TESTS "Build the tests of the Windows quilbsl-cli under wine" ON)
if(NOT QUILBSL_WINE_TESTS)
  return()
endif()
set(QUILBSL_WINDOWS_CLI "${PROJECT_SOURCE_DIR}/build-windows/bin/quilbsl-cli.exe"
    CACHE FILEPATH "The Windows quilbsl-cli that the wine tests run")
quil_add_test_folder(wine LIBS quil_update nlohmann_json::nlohmann_json TIMEOUT 300)
if(TARGET test_wine)
  target_sources(test_wine PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/cli/cli_process.cpp)
  target_compile_definitions(test_wine PRIVATE QUILBSL_WINDOWS_CLI="${QUILBSL_WINDOWS_CLI}")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/installer.cmake)
