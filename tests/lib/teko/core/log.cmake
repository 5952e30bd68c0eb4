# The kernel's own tasks take their memory from the start-up code; tests get the harness's defaults.
set(_teko_kernel_memory_hooks "LINKER:--undefined=vApplicationGetIdleTaskMemory"
    "LINKER:--undefined=vApplicationGetTimerTaskMemory")
teko_add_test(test_core_log SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_log.cpp ${CMAKE_CURRENT_LIST_DIR}/test_log_stdout.cpp LIBS teko_core teko_test_support)
target_link_options(test_core_log PRIVATE ${_teko_kernel_memory_hooks})
