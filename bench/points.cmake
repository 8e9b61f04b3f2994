# The conversion loads the LandXML plug-in from the folder it is built in.
add_dependencies(bench_points InboundFmtIO)
target_compile_definitions(bench_points PRIVATE MC_PLUGIN_DIR="$<TARGET_FILE_DIR:InboundFmtIO>")
target_include_directories(bench_points PRIVATE ${PROJECT_SOURCE_DIR})
