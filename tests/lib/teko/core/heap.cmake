# The kernel's own tasks take their memory from the start-up code; tests get the harness's defaults.
set(_teko_kernel_memory_hooks "LINKER:--undefined=vApplicationGetIdleTaskMemory"
    "LINKER:--undefined=vApplicationGetTimerTaskMemory")
teko_add_test(test_core_heap SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_heap_blocks.cpp ${CMAKE_CURRENT_LIST_DIR}/test_heap.cpp
              LIBS teko_core teko_test_support)
teko_add_benchmark(bench_core_heap SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_heap.cpp LIBS teko_core teko_test_support)
target_link_options(test_core_heap PRIVATE ${_teko_kernel_memory_hooks})
if(TARGET bench_core_heap)
  target_link_options(bench_core_heap PRIVATE ${_teko_kernel_memory_hooks})
endif()
