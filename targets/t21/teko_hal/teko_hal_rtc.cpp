/*
 * Keeps calendar time in the RTC, clocked from the LSE, and converts between its BCD registers and
 * DateTimeMs. The early step readies the clock source and register access; the later one sets the
 * prescalers and writes a default date if the backup marker is missing. Reads take a consistent
 * snapshot of the shadow registers in a critical section, and the timestamp getters build on that
 * read. Writes go through unlock, initialisation mode and lock, and shift the sub-second counter
 * to reach the wanted milliseconds.
 */
#include "teko_hal_rtc.h"

#include "teko_hal_bus.h"

#include <core/check.h>
#include <core/common_defines.h>
#include <core/kernel.h>
#include <core/log.h>

#include <sim_cpu.h>
#include <sim_rtc.h>

#define TAG "TekoHalRtc"

namespace {

constexpr uint32_t kAsyncPrediv = 127;
constexpr uint32_t kSyncPrediv = 255;
constexpr uint32_t kSyncTimeoutMs = 1000;

constexpr DateTimeMs kDefaultDate = {{{2026, 1, 1, 4}, {0, 0, 0}}, 0};

// Meant for two decimal digits: 59 becomes (5 << 4) | 9 = 0x59, and from_bcd turns it back into 5
// * 10 + 9.
uint32_t to_bcd(uint32_t value) {
    return ((value / 10) << 4) | (value % 10);
}

uint32_t from_bcd(uint32_t value) {
    return (value >> 4) * 10 + (value & 0xF);
}

void teko_hal_rtc_start_clock_and_switch() {
    teko_hal_bus_enable(TekoHalBusPWR);
    sim_rtc_domain_set_write_access(true);
    sim_rtc_domain_reset();
    sim_rtc_domain_set_lse(true, 0);
    while(!sim_rtc_domain_lse_ready()) {
    }
    sim_rtc_domain_set_clock(SimRtcClockLse);
}

void teko_hal_rtc_clock_enable() {
    sim_rtc_domain_set_write_access(true);
    sim_rtc_domain_set_enabled(true);
    // The model's gates have no separate sleep-mode word: the bus clock stays on in sleep as it is on in run.
    teko_hal_bus_enable(TekoHalBusRTCAPB);
}

void unlock() {
    // The two keys must be written in this order to lift the write protection; lock() writes
    // another value, which puts it back.
    sim_rtc_write_key(0xCA);
    sim_rtc_write_key(0x53);
}

void lock() {
    sim_rtc_write_key(0xFF);
}

void enter_init() {
    sim_rtc_set_init(true);
    while(!sim_rtc_in_init()) {
    }
}

// Waits (yielding) until the shadow registers are synchronised; fatal after the time limit.
void wait_for_sync() {
    const uint32_t start = teko_get_tick();
    while(!sim_rtc_get_sync_flag()) {
        if(teko_get_tick() - start > kSyncTimeoutMs) teko_crash("RTC sync timeout: RS flag not set in time");
        if(teko_kernel_is_running()) {
            teko_delay_tick(0);
        } else {
            sim_cpu_get_cycle_count(); // before the scheduler: let time pass
        }
    }
}

void write_calendar(const DateTimeMs* value) {
    const DateTime& dt = value->dt;
    sim_rtc_write_time((to_bcd(dt.time.hour) << 16) | (to_bcd(dt.time.minute) << 8) | to_bcd(dt.time.second));
    // The year is stored as two digits from 2000, so 2026 is written as 0x26; the read side adds
    // 2000 again.
    sim_rtc_write_date((to_bcd(uint32_t(dt.date.year - 2000) % 100) << 16) | (uint32_t(dt.date.dayofweek & 7) << 13) |
                       (to_bcd(dt.date.month) << 8) | to_bcd(dt.date.dayofmonth));
}

} // namespace

extern "C" {

void teko_hal_rtc_init_early(void) {
    // A clock that already runs from the LSE is left as it is; otherwise the whole domain is reset
    // before the source is chosen.
    if(sim_rtc_domain_get_clock() != SimRtcClockLse || !sim_rtc_domain_lse_ready()) {
        teko_hal_rtc_start_clock_and_switch();
    } else if(!teko_hal_bus_is_enabled(TekoHalBusPWR)) {
        teko_hal_bus_enable(TekoHalBusPWR);
    }
    teko_hal_rtc_clock_enable();
}

void teko_hal_rtc_deinit_early(void) {}

void teko_hal_rtc_init(void) {
    TEKO_CRITICAL_ENTER();
    // Initialisation mode restarts the sub-second counter: enter it only when the set-up differs, so a reboot
    // does not lose the fraction of a second.
    if(sim_rtc_get_async_prescaler() != kAsyncPrediv || sim_rtc_get_sync_prescaler() != kSyncPrediv ||
       sim_rtc_get_hour_format_12()) {
        unlock();
        enter_init();
        sim_rtc_set_prescalers(kAsyncPrediv, kSyncPrediv);
        sim_rtc_set_hour_format_12(false);
        sim_rtc_set_init(false);
        lock();
    }
    sim_rtc_set_open_access(true);
    TEKO_CRITICAL_EXIT();

    // The marker tells a calendar that was set before from a fresh one, so a later boot keeps the
    // running time.
    if(sim_rtc_backup_read(0) != TEKO_HAL_RTC_MARKER) {
        sim_rtc_backup_write(0, TEKO_HAL_RTC_MARKER);
        DateTimeMs value = kDefaultDate;
        value.dt.date.dayofweek =
            datetime_timestamp_to_datetime(datetime_datetime_to_timestamp(&value.dt)).date.dayofweek;
        teko_hal_rtc_set_datetime(&value);
    }
    TEKO_LOG_I(TAG, "Init OK");
}

DateTimeMs teko_hal_rtc_get_datetime(void) {
    teko_check(!teko_kernel_is_irq_or_masked());
    uint32_t prescaler, ssr, tr, dr;
    for(;;) {
        wait_for_sync();
        TEKO_CRITICAL_ENTER();
        // The flag may drop between the wait and the critical section, so it is tested again with
        // interrupts held off before the registers are read.
        if(!sim_rtc_get_sync_flag()) {
            TEKO_CRITICAL_EXIT();
            continue;
        }
        prescaler = sim_rtc_get_sync_prescaler();
        ssr = sim_rtc_read_subseconds();
        tr = sim_rtc_read_time();
        dr = sim_rtc_read_date();
        // Clearing the flag makes the next read wait for a new copy of the registers.
        sim_rtc_clear_sync_flag();
        TEKO_CRITICAL_EXIT();
        break;
    }

    DateTimeMs result = {};
    result.dt.time.hour = uint8_t(from_bcd((tr >> 16) & 0x3F));
    result.dt.time.minute = uint8_t(from_bcd((tr >> 8) & 0x7F));
    result.dt.time.second = uint8_t(from_bcd(tr & 0x7F));
    result.dt.date.year = uint16_t(2000 + from_bcd((dr >> 16) & 0xFF));
    result.dt.date.month = uint8_t(from_bcd((dr >> 8) & 0x1F));
    result.dt.date.dayofmonth = uint8_t(from_bcd(dr & 0x3F));
    result.dt.date.dayofweek = uint8_t((dr >> 13) & 7);

    if(ssr > prescaler) {
        // Right after a shift the calendar is a second ahead of the sub-second counter.
        result.dt = datetime_timestamp_to_datetime(datetime_datetime_to_timestamp(&result.dt) - 1);
        ssr %= prescaler + 1;
    }
    // The counter runs down from the prescaler: with 255, a value of 127 gives 128 * 1000 / 256 =
    // 500 ms.
    result.millis = uint16_t((prescaler - ssr) * 1000 / (prescaler + 1));
    return result;
}

time_t teko_hal_rtc_get_timestamp(void) {
    const DateTimeMs now = teko_hal_rtc_get_datetime();
    return datetime_datetime_to_timestamp(&now.dt);
}

uint64_t teko_hal_rtc_get_timestamp_ms(void) {
    const DateTimeMs now = teko_hal_rtc_get_datetime();
    return uint64_t(datetime_datetime_to_timestamp_ms(&now));
}

void teko_hal_rtc_set_datetime(const DateTimeMs* datetime) {
    teko_check(datetime);
    teko_check(!teko_kernel_is_irq_or_masked());
    TEKO_CRITICAL_ENTER();
    unlock();
    enter_init();
    write_calendar(datetime);
    sim_rtc_set_init(false);
    const uint32_t start = sim_cpu_get_cycle_count();
    while(!sim_rtc_get_sync_flag()) {
        // Within a critical section the tick does not move; the cycle counter does.
        if(sim_cpu_get_cycle_count() - start > sim_cpu_get_core_clock_hz()) {
            teko_crash("RTC sync timeout: RS flag not set in time");
        }
    }
    // Forward by the milliseconds: one second on, then back by the complement in 1/256 s steps.
    const uint32_t millis = datetime->millis > 999 ? 999 : datetime->millis;
    const uint32_t steps = millis * (kSyncPrediv + 1) / 1000;
    // For 250 ms, steps is 64, so the shift adds a second and takes back 192/256 s. Below 4 ms
    // steps is 0 and nothing is shifted.
    if(steps) sim_rtc_shift(true, (kSyncPrediv + 1) - steps);
    lock();
    TEKO_CRITICAL_EXIT();
}

} // extern "C"
