// The row scan of the front matrix: the line timer paces 24 lines a cycle, the grey clock bursts once a line and
// a circular DMA sends one row-register byte a line; the end of a pass is where frame transfers may begin.

#include "front_display_i.h"

#include <core/check.h>
#include <teko_hal_dma.h>
#include <teko_hal_interrupt.h>
#include <teko_hal_spi2.h>
#include <teko_hal_tim.h>

#include <cstring>

namespace {

constexpr uint8_t kRowsOff = 0x20;

// 10 MHz counts: a line is 18 us, a cycle of 24 lines 432 us.
constexpr TekoHalLineTimerConfig kLineTimer = {16, 180, 170, 176};
// 8 MHz, 138 pulses a burst (17.25 us of each line).
constexpr TekoHalGreyClockConfig kGreyClock = {10, 2, 138};

struct FrontDisplayScan {
    TekoHalGpdmaLinkNode dma_link_node;
    uint32_t dma_channel;
    bool dma_allocated;
    uint8_t scan_order_table[FRONT_DISPLAY_SCAN_LINES];
};

FrontDisplayScan led_scan;

// Runs above the kernel's mask: hardware calls only.
void scan_cycle_end_isr(void*) {
    teko_hal_dma_gpdma_set_complete_interrupt(led_scan.dma_channel, false);
    teko_hal_dma_gpdma_clear_complete(led_scan.dma_channel);
    teko_hal_tim_line_timer_sync_interrupt(true);
}

} // namespace

extern "C" {

const uint8_t front_display_scan_table_enabled[FRONT_DISPLAY_SCAN_LINES] = {
    0x11, 0x09, 0x19, 0x05, 0x15, 0x0D, 0x1D, 0x02, 0x12, 0x0A, 0x1A, 0x06,
    0x16, 0x0E, 0x1E, 0x40, 0x50, 0x48, 0x58, 0x44, 0x54, 0x4C, 0x5C, 0x01,
};

void front_display_scan_init(void) {
    std::memset(&led_scan, 0, sizeof(led_scan));
    std::memset(led_scan.scan_order_table, kRowsOff, sizeof(led_scan.scan_order_table));
    teko_hal_tim_line_timer_init(&kLineTimer);
    teko_hal_tim_grey_clock_init(&kGreyClock);
    teko_hal_spi2_init();
    teko_hal_spi2_write(kRowsOff);
    teko_check(teko_hal_dma_allocate_gpdma_channel(&led_scan.dma_channel));
    led_scan.dma_allocated = true;
    teko_hal_interrupt_set_isr_ex(TekoHalInterruptId(teko_hal_dma_get_gpdma_interrupt_id(led_scan.dma_channel)),
                                  TekoHalInterruptPriorityKamiSama, scan_cycle_end_isr, nullptr);
    teko_hal_spi2_dma_start(led_scan.dma_channel, &led_scan.dma_link_node, led_scan.scan_order_table,
                            FRONT_DISPLAY_SCAN_LINES);
}

void front_display_scan_start(void) {
    teko_hal_tim_line_timer_start();
}

void front_display_scan_output_enable(bool enable) {
    if(enable) {
        std::memcpy(led_scan.scan_order_table, front_display_scan_table_enabled, FRONT_DISPLAY_SCAN_LINES);
    } else {
        std::memset(led_scan.scan_order_table, kRowsOff, FRONT_DISPLAY_SCAN_LINES);
    }
}

void front_display_scan_data_sync_enable(void) {
    teko_hal_dma_gpdma_clear_complete(led_scan.dma_channel);
    teko_hal_dma_gpdma_set_complete_interrupt(led_scan.dma_channel, true);
}

void front_display_scan_deinit(void) {
    if(led_scan.dma_allocated) {
        teko_hal_dma_gpdma_stop(led_scan.dma_channel);
        teko_hal_dma_free_gpdma_channel(led_scan.dma_channel);
        led_scan.dma_allocated = false;
    }
    teko_hal_spi2_deinit();
    teko_hal_tim_grey_clock_deinit();
    teko_hal_tim_line_timer_deinit();
}

const uint8_t* front_display_scan_get_table(void) {
    return led_scan.scan_order_table;
}

} // extern "C"
