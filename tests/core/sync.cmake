teko_add_test(test_core_sync SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sync.cpp LIBS teko_core teko_test_support)
teko_add_benchmark(bench_core_sync SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_sync.cpp LIBS teko_core teko_test_support)
