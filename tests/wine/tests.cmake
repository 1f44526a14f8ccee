# The Windows programs (scripts/build-windows) under wine: quilbsl-cli.exe against simulated
# devices, quilbsl.exe on a virtual display driven through xdotool. Skipped, with the reason,
# when wine or an .exe is missing.
option(QUILBSL_WINE_TESTS "Build the tests of the Windows programs under wine" ON)
if(NOT QUILBSL_WINE_TESTS)
  return()
endif()
set(QUILBSL_WINDOWS_CLI "${PROJECT_SOURCE_DIR}/build-windows/bin/quilbsl-cli.exe"
    CACHE FILEPATH "The Windows quilbsl-cli that the wine tests run")
set(QUILBSL_WINDOWS_WINDOW "${PROJECT_SOURCE_DIR}/build-windows/bin/quilbsl.exe"
    CACHE FILEPATH "The Windows window that the wine tests run")
quil_add_test_folder(wine LIBS quil_update nlohmann_json::nlohmann_json TIMEOUT 300)
if(TARGET test_wine)
  # The Windows description is plain C++: the test computes what the window must send.
  target_sources(test_wine PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/cli/cli_process.cpp
                                   ${PROJECT_SOURCE_DIR}/web/describe_windows.cpp)
  target_compile_definitions(test_wine PRIVATE QUILBSL_WINDOWS_CLI="${QUILBSL_WINDOWS_CLI}"
                                               QUILBSL_WINDOWS_WINDOW="${QUILBSL_WINDOWS_WINDOW}")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/installer.cmake)
