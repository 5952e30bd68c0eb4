teko_add_test(test_core_log SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_log.cpp ${CMAKE_CURRENT_LIST_DIR}/test_log_stdout.cpp LIBS teko_core teko_test_support)
