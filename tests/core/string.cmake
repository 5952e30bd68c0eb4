teko_add_test(test_core_string SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_string.cpp LIBS teko_core teko_test_support)
