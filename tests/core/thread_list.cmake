teko_add_test(test_core_thread_list SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_thread_list.cpp LIBS teko_core teko_hal teko_test_support)
