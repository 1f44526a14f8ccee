# The Windows installer that scripts/build-windows makes, under wine: install, start, upgrade and
# uninstall in a wine prefix of the test's own. Skipped, with the reason, without wine or the installer.
get_filename_component(quil_windows_bin "${QUILBSL_WINDOWS_CLI}" DIRECTORY)
get_filename_component(quil_windows_build "${quil_windows_bin}" DIRECTORY)
set(QUILBSL_WINDOWS_SETUP "${quil_windows_build}/QuilBSL-${PROJECT_VERSION}-setup.exe"
    CACHE FILEPATH "The Windows installer that the wine tests install")
add_test(NAME WindowsInstaller
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/installer_test.sh ${QUILBSL_WINDOWS_SETUP} ${quil_windows_bin})
set_tests_properties(WindowsInstaller PROPERTIES LABELS wine TIMEOUT 900 SKIP_RETURN_CODE 77)
