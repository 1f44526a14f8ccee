# quil_windows_resource(target description): the program's icon (packaging/quilbsl.ico) and a
# version resource whose FileVersion is the project's version, compiled with windres.
function(quil_windows_resource target description)
  set(QUIL_RC_NAME ${target})
  set(QUIL_RC_FILE ${target}.exe)
  set(QUIL_RC_DESCRIPTION ${description})
  set(QUIL_RC_ICON ${PROJECT_SOURCE_DIR}/packaging/quilbsl.ico)
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_win32.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows_resource.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  set_property(SOURCE ${rc} APPEND PROPERTY OBJECT_DEPENDS ${QUIL_RC_ICON})
endfunction()
