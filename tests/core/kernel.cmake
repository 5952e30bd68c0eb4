# Kernel glue (ticks, delays, critical sections) and the crash path with its report.
teko_add_test(test_core_kernel SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_kernel_glue.cpp
              ${CMAKE_CURRENT_LIST_DIR}/test_crash_report.cpp LIBS teko_core teko_test_support teko_hal teko_target)
