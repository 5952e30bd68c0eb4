teko_add_test(test_core_heap SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_heap_blocks.cpp LIBS teko_core)
