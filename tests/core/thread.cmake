teko_add_test(test_core_thread SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_thread.cpp LIBS teko_core teko_test_support)
