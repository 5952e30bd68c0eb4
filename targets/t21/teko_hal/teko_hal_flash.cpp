/*
 * Programs the one-time-programmable area and one option bit through the simulated flash
 * controller, and tells where flash starts and ends. An OTP write goes from block address to blank
 * check to unlock, then writes 16-byte units in a critical section and closes with a lock and a
 * cache invalidation. Waits on the controller poll against the cycle counter, and one that runs
 * out crashes instead of returning an error. Unlock and lock have to pair up, because unlocking
 * checks that the controller was locked before.
 */
#include "teko_hal_flash.h"

#include "teko_hal_cpu.h"

#include <core/check.h>
#include <core/critical.h>

#include <sim_identity.h>
#include <sim_otp.h>
#include <sim_scb.h>

#include <cstring>

// Supplied by the linker: only its address is used, as the start of flash.
extern "C" char __executable_start;

namespace {

constexpr uint32_t kWaitLimitUs = 1000000;
constexpr uint32_t kUnit = 16;
constexpr uint32_t kErrorFlags = SimFlashStatusErrors;

// Polls without sleeping: the controller's operations take microseconds, and this runs in critical sections.
template <typename Condition> bool wait_for(Condition&& condition) {
    uint32_t start = teko_hal_cpu_get_cycle_count();
    uint64_t limit = uint64_t(kWaitLimitUs) * teko_hal_cpu_get_cycles_per_us();
    while(!condition()) {
        // The unsigned difference stays right when the cycle counter wraps: from 0xFFFFFFF0 to
        // 0x10 it is 0x20 cycles.
        if(uint64_t(teko_hal_cpu_get_cycle_count() - start) > limit) return false;
    }
    return true;
}

bool busy() {
    return sim_flash_get_status() & SimFlashStatusBsy;
}

bool write_pending() {
    return sim_flash_get_status() & SimFlashStatusWdw;
}

void teko_hal_flash_unlock() {
    teko_check(sim_flash_is_locked());
    sim_flash_write_key(SIM_FLASH_KEY1);
    sim_flash_write_key(SIM_FLASH_KEY2);
    teko_check(!sim_flash_is_locked());
}

void teko_hal_flash_lock() {
    sim_flash_lock();
}

// The option bytes sit behind a second lock, so teko_hal_flash_unlock must have run first.
void teko_hal_flash_ob_unlock() {
    teko_check(!sim_flash_is_locked());
    teko_check(sim_flash_option_is_locked());
    sim_flash_write_option_key(SIM_FLASH_OPTION_KEY1);
    sim_flash_write_option_key(SIM_FLASH_OPTION_KEY2);
    teko_check(!sim_flash_option_is_locked());
}

// Takes 1 to 16 bytes for a unit-aligned address. The controller always gets a full unit: with a
// size of 5 the other 11 bytes go out as 0xFF, the erased value.
void teko_hal_flash_program_quad_word_remainder(uint32_t address, const uint8_t* data, uint32_t size) {
    uint8_t unit[kUnit];
    std::memset(unit, 0xFF, sizeof(unit));
    std::memcpy(unit, data, size);

    if(!wait_for([] { return !busy(); })) teko_crash("BSY timeout: QW pre-write");
    if(write_pending()) {
        sim_flash_clear_status(SimFlashStatusEop | kErrorFlags);
        if(!wait_for([] { return !write_pending(); })) teko_crash("WDW timeout: QW pre-write");
    }
    // Old error flags are dropped here, so the check after the write sees errors of this unit
    // only.
    sim_flash_clear_status(kErrorFlags);
    sim_flash_set_programming(true);
    for(uint32_t word = 0; word < kUnit / 4; word++) {
        uint32_t value;
        // Copied rather than cast, since the byte buffer has no alignment guarantee for a 32-bit
        // read.
        std::memcpy(&value, unit + word * 4, sizeof(value));
        sim_flash_write_word(address + word * 4, value);
    }
    if(!wait_for([] { return !write_pending(); })) teko_crash("WDW timeout: QW write");
    if(!wait_for([] { return !busy(); })) teko_crash("BSY clear timeout: QW write");
    if(sim_flash_get_status() & SimFlashStatusEop) sim_flash_clear_status(SimFlashStatusEop);
    if(sim_flash_get_status() & kErrorFlags) teko_crash("error: QW write");
    sim_flash_set_programming(false);
}

// Whole units: the last one is padded with erased bytes, and programming over any programmed bit of a unit
// fails in the controller, after the first units were already written.
bool units_blank(uint32_t base, uint32_t length) {
    const uint8_t* area = sim_otp_memory();
    // Rounded up to whole units: a length of 20 checks 32 bytes. A length of 0 checks nothing and
    // counts as blank.
    uint32_t end = base + (length + kUnit - 1) / kUnit * kUnit;
    for(uint32_t address = base; address < end; address++) {
        if(area[address - TEKO_HAL_FLASH_OTP_BASE] != 0xFF) return false;
    }
    return true;
}

} // namespace

extern "C" void teko_hal_flash_init(void) {
    // With the bit already clear nothing is unlocked or written, so a repeated call costs one
    // register read.
    if(!(sim_flash_get_option_program() & SIM_IDENTITY_OPTION_PA15_PUPEN)) return;

    if(!wait_for([] { return !busy(); })) teko_crash("BSY timeout");
    teko_hal_flash_unlock();
    teko_hal_flash_ob_unlock();
    sim_flash_set_option_program(sim_flash_get_option_program() & ~SIM_IDENTITY_OPTION_PA15_PUPEN);
    sim_flash_start_option_programming();
    if(!wait_for([] { return !busy(); })) teko_crash("BSY timeout: programming option bytes");
    teko_check(!(sim_flash_get_status() & (SimFlashStatusOptwerr | SimFlashStatusPgserr)));
    // The chip reboots with the new options here.
    sim_flash_launch_option_load();
    // Runs only if the launch returns; the check then confirms that the loaded options have the
    // bit cleared.
    teko_hal_flash_lock();
    teko_check(!(sim_flash_get_option_program() & SIM_IDENTITY_OPTION_PA15_PUPEN));
}

extern "C" uintptr_t teko_hal_flash_get_base(void) {
    return reinterpret_cast<uintptr_t>(&__executable_start);
}

extern "C" uint16_t teko_hal_flash_get_size_register(void) {
    return sim_identity_get_flash_size_kib();
}

extern "C" void teko_hal_flash_set_size_register(uint16_t kib) {
    sim_identity_set_flash_size_kib(kib);
}

extern "C" uintptr_t teko_hal_flash_get_free_end_address(void) {
    uint16_t kib = teko_hal_flash_get_size_register();
    uintptr_t size = (kib == 0 || kib == 0xFFFF) ? 4u * 1024u * 1024u : uintptr_t(kib) * 1024u;
    return teko_hal_flash_get_base() + size;
}

extern "C" const uint8_t* teko_hal_flash_otp_get_block_data(TekoHalFlashOtpBlock block) {
    return sim_otp_memory() + (teko_hal_flash_otp_get_block_address(block) - TEKO_HAL_FLASH_OTP_BASE);
}

extern "C" uint32_t teko_hal_flash_otp_get_block_address(TekoHalFlashOtpBlock block) {
    teko_check(block >= TekoHalOtpBlockOtp1 && block <= TekoHalOtpBlockOtp4);
    // Blocks count from 1, so block value 3 starts two block sizes past the base.
    return TEKO_HAL_FLASH_OTP_BASE + (uint32_t(block) - 1) * TEKO_HAL_FLASH_OTP_BLOCK_SIZE;
}

extern "C" bool teko_hal_flash_otp_program(TekoHalFlashOtpBlock block, const uint8_t* data, uint16_t length) {
    return teko_hal_flash_program_otp_block(teko_hal_flash_otp_get_block_address(block), data, length);
}

// Returns false, with nothing written, when any unit in the range holds a programmed byte. A bad
// range, base or pointer is an assertion, not a false.
extern "C" bool teko_hal_flash_program_otp_block(uint32_t base, const uint8_t* data, uint16_t length) {
    teko_assert(base >= TEKO_HAL_FLASH_OTP_BASE);
    // Summed in 64 bits, so a base near the top of the address space cannot wrap past the check.
    teko_assert(uint64_t(base) + length <= TEKO_HAL_FLASH_OTP_END);
    teko_assert(base % kUnit == 0);
    teko_assert(data);

    if(!units_blank(base, length)) return false;

    TEKO_CRITICAL_ENTER();
    teko_hal_flash_unlock();
    sim_flash_set_burst(false);
    for(uint32_t done = 0; done < length; done += kUnit) {
        // A length of 20 gives a unit of 16 and then one of 4, which the callee pads.
        uint32_t size = length - done < kUnit ? length - done : kUnit;
        teko_hal_flash_program_quad_word_remainder(base + done, data + done, size);
    }
    sim_flash_set_programming(false);
    sim_flash_set_burst(false);
    teko_hal_flash_lock();
    // Lines cached from the area before programming would still read erased.
    sim_scb_icache_invalidate();
    TEKO_CRITICAL_EXIT();
    return true;
}
