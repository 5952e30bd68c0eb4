/*
 * Takes the chip from reset to a running system in two stages. firmware_main sets up the core
 * runtime and the early hardware, then hands over to the scheduler, under which init_task finishes
 * the hardware, starts the services and stays on as the reaper of finished threads. In the update
 * boot mode the scheduler is not started: the update jump is tried instead, and a reset follows if
 * it returns.
 */
#include "main.h"

#include "boot_to_update_sys.h"

#include <core/check.h>
#include <core/kernel.h>
#include <core/thread.h>
#include <teko.h>
#include <teko_hal.h>
#include <teko_hal_i2c.h>
#include <teko_hal_rtc.h>
#include <teko_hal_sdmmc.h>
#include <teko_hal_sai.h>
#include <teko_hal_serial_control.h>
#include <teko_hal_spi_config.h>
#include <teko_hal_usb.h>
#include <teko_hal_version.h>
#include <velmora.h>

extern "C" {

void teko_hal_init_early(void) {
    teko_hal_cortex_init_early();
    teko_hal_mpu_init_early();
    teko_hal_clock_init_early();
    teko_hal_bus_init_early();
    teko_hal_dma_init_early();
    teko_hal_resources_init_early();
    teko_hal_os_init();
    teko_hal_spi_config_init_early();
    teko_hal_i2c_init_early();
    teko_hal_rtc_init_early();
    teko_hal_nvm_init_early();
    teko_hal_version_init();
}

void teko_hal_init(void) {
    teko_hal_clock_init();
    teko_hal_serial_control_init();
    teko_hal_nvm_init();
    teko_hal_sdmmc_init(false);
    teko_hal_random_init();
    teko_hal_rtc_init();
    teko_hal_interrupt_init();
    teko_hal_flash_init();
    teko_hal_spi_config_init();
    teko_hal_i2c_init();
    teko_hal_usb_init();
    teko_hal_sai_init();
}

// Runs in the reverse order of teko_hal_init_early for the units it covers, so the clock and the
// buses go last, after the units set up on top of them.
void teko_hal_deinit_early(void) {
    teko_hal_rtc_deinit_early();
    teko_hal_i2c_deinit_early();
    teko_hal_resources_deinit_early();
    teko_hal_dma_deinit_early();
    teko_hal_bus_deinit_early();
    teko_hal_clock_deinit_early();
}

int32_t init_task(void*) {
    teko_hal_init();
    velmora_init();
    teko_thread_set_current_priority(TekoThreadPriorityHighest);
    // Does not return, so the line below only satisfies the thread's signature.
    teko_background();
    return 0;
}

int firmware_main(void) {
    teko_init();
    teko_hal_init_early();

    TekoThread* init = teko_thread_alloc_ex("Init", 4096, init_task, nullptr);
    teko_thread_set_priority(init, TekoThreadPriorityInit);

    // The mode can be read here because teko_hal_init_early has already set up the NVM.
    if(teko_hal_nvm_get_boot_mode() != TekoHalNvmBootModeUpdate) {
        teko_thread_start(init);
        teko_run();
        teko_crash("Kernel is Dead");
    }

    // Reset to Normal first, so a failed update attempt is never repeated.
    teko_delay_ms(200);
    teko_hal_nvm_set_boot_mode(TekoHalNvmBootModeNormal);
    platform_boot_to_update();
    teko_hal_power_reset();
}

} // extern "C"
