teko_add_test(test_core_heap SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_heap_blocks.cpp ${CMAKE_CURRENT_LIST_DIR}/test_heap.cpp
              LIBS teko_core teko_hal teko_test_support)
teko_add_benchmark(bench_core_heap SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_heap.cpp LIBS teko_core teko_test_support)
