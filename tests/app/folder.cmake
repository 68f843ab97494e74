# The program installed into a temporary DESTDIR and started from there (Xvfb, llvmpipe).
add_test(NAME test_app_install
         COMMAND ${PROJECT_SOURCE_DIR}/scripts/with-xvfb ${CMAKE_CURRENT_LIST_DIR}/install_test.sh ${CMAKE_BINARY_DIR})
set_tests_properties(test_app_install PROPERTIES LABELS gl TIMEOUT ${PELVAXON_TEST_TIMEOUT})

# The way-out tests run the program as main() does, its FTP server serving, through this.
add_executable(serving_program ${CMAKE_CURRENT_LIST_DIR}/support/ServingProgram.cpp)
target_link_libraries(serving_program PRIVATE pelvaxon_app Qt6::Widgets)
add_dependencies(test_app_WayOut_gltest serving_program)
target_compile_definitions(test_app_WayOut_gltest PRIVATE SERVING_PROGRAM="$<TARGET_FILE:serving_program>")
