# Several simulated MTQs at their real speed updated at once by one quilbsl-cli, against one.
add_executable(bench_update_fleet ${CMAKE_CURRENT_SOURCE_DIR}/update_fleet.cpp
                                  ${CMAKE_CURRENT_SOURCE_DIR}/cli_run.cpp)
target_link_libraries(bench_update_fleet PRIVATE quil_sim nlohmann_json::nlohmann_json)
add_dependencies(bench_update_fleet quilbsl-cli)
