teko_add_test(test_core_record SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_record.cpp LIBS teko_core teko_test_support)
teko_add_test(test_core_pubsub SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_pubsub.cpp LIBS teko_core teko_test_support)
