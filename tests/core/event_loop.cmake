teko_add_test(test_core_event_loop SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_event_loop.cpp LIBS teko_core teko_test_support)
# The kernel's own tasks take their memory from the start-up code; tests get the harness's defaults.
teko_link_options(test_core_event_loop PRIVATE IDLE_MEMORY TIMER_MEMORY)
teko_add_benchmark(bench_core_event_loop SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_event_loop.cpp
                   LIBS teko_core teko_test_support)
if(TARGET bench_core_event_loop)
  teko_link_options(bench_core_event_loop PRIVATE IDLE_MEMORY TIMER_MEMORY)
endif()
