# The hostile metafiles are the tests' own.
target_include_directories(bench_metafile-load PRIVATE ${PROJECT_SOURCE_DIR}/tests)
