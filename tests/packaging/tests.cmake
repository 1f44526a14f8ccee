add_test(NAME PackageContents
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/packaging/deb_contents.sh ${PROJECT_BINARY_DIR})
set_tests_properties(PackageContents PROPERTIES LABELS packaging TIMEOUT 300)
# Minutes on its first run (a clean Debian root and the package's dependencies are downloaded):
# labelled slow as well, so the everyday run leaves it out; .ci/run runs it as root.
add_test(NAME PackageInstallsOnCleanDebian
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/packaging/deb_install.sh ${PROJECT_BINARY_DIR})
set_tests_properties(PackageInstallsOnCleanDebian PROPERTIES LABELS "packaging;slow" TIMEOUT 1800
                     SKIP_RETURN_CODE 77)
