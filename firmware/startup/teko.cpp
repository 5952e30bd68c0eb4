/*
 * Wraps the kernel's start for the entry point: teko_init prepares threads, log and records,
 * teko_run then enters the FreeRTOS scheduler, and teko_background later lends its calling thread
 * to reaping. The first two check that no scheduler runs yet.
 */
#include "teko.h"

#include <core/check.h>
#include <core/kernel.h>
#include <core/log.h>
#include <core/record.h>
#include <core/thread.h>

#include <FreeRTOS.h>
#include <task.h>

namespace {

void check_before_scheduler() {
    teko_check(!teko_kernel_is_irq_or_masked());
    teko_check(xTaskGetSchedulerState() == taskSCHEDULER_NOT_STARTED);
}

} // namespace

extern "C" void teko_init(void) {
    check_before_scheduler();
    teko_thread_init();
    teko_log_init();
    teko_record_init();
}

extern "C" void teko_run(void) {
    check_before_scheduler();
    vTaskStartScheduler();
}

extern "C" void teko_background(void) {
    teko_thread_scrub();
}
