teko_add_test(test_core_timer SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_timer.cpp LIBS teko_core teko_test_support)
# The kernel's own tasks take their memory from the start-up code; tests get the harness's defaults.
teko_link_options(test_core_timer PRIVATE IDLE_MEMORY TIMER_MEMORY)
