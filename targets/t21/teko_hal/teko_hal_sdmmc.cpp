/*
 * Brings up an MMC or SD card on the SDMMC host and moves 512-byte blocks to and from it. Card
 * setup tries the MMC sequence first and falls back to the SD one, and both fill one shared record
 * with the card's address, size and bus settings. A data transfer sends a command, starts the data
 * path and waits for an event that the polled interrupt handler posts through a second shared
 * record. A failed transfer marks the card as gone until it is set up again. The records have no
 * lock, so callers must take turns.
 */
#include "teko_hal_sdmmc.h"

#include "teko_hal_bus.h"
#include "teko_hal_clock.h"

#include <core/check.h>
#include <core/event_flag.h>
#include <core/kernel.h>
#include <core/log.h>

#include "sim_sdmmc.h"

#include <cstring>

namespace {

constexpr const char* kTag = "TekoHalSDMMC";

constexpr uint32_t kEventDone = 1u << 0;
constexpr uint32_t kEventError = 1u << 1;
constexpr uint32_t kMaxVoltTries = 0xFFFF;
constexpr uint32_t kDataTimeoutCycles = 5000000;
constexpr uint32_t kRegisterTimeoutMs = 5000;
constexpr uint32_t kPollStepUs = 10;

// R1 status bits and the state field.
constexpr uint32_t kStatusSwitchError = 1u << 7;
constexpr uint32_t kStatusReadyForData = 1u << 8;
constexpr uint32_t kStatusLocked = 1u << 25;

enum SdCardState : uint32_t {
    SdCardStateReady = 1,
    SdCardStateIdentification = 2,
    SdCardStateStandby = 3,
    SdCardStateTransfer = 4,
    SdCardStateSending = 5,
    SdCardStateReceiving = 6,
    SdCardStateProgramming = 7,
    SdCardStateDisconnected = 8,
    SdCardStateError = 255,
};

// Idle means that a data-end flag posts no event; the difference between single and multiple
// decides whether CMD12 is needed to end the transfer.
enum TransferState : uint8_t { TransferIdle, TransferSingle, TransferMultiple };

// Links the interrupt handler to the waiting code. With an event object the flags travel through
// it, otherwise they gather in event_flags; hal_error collects host error bits and is cleared
// before each transfer.
struct SdMmcDmaContext {
    TransferState state = TransferIdle;
    uint32_t hal_error = 0;
    TekoEventFlag* event = nullptr;
    volatile uint32_t event_flags = 0;
};

// State of the one card. kernel_hz, divider, width and ddr describe the host side and reach the
// hardware only through apply_bus(), so a change to them needs that call.
struct SdMmc {
    TekoHalSdInfo info{};
    uint16_t card_rca = 0;
    bool card_alive = false;
    uint8_t ext_csd_reg[512]{};
    uint32_t kernel_hz = 0;
    uint32_t divider = 0;
    uint8_t width = 1;
    bool ddr = false;
};

SdMmc sdmmc1;
SdMmcDmaContext sdmmc_dma_context;

void apply_bus() {
    sim_sdmmc_set_bus(sdmmc1.kernel_hz, sdmmc1.divider, sdmmc1.width, sdmmc1.ddr);
}

void teko_hal_sdmmc_event_set(uint32_t flags) {
    if(sdmmc_dma_context.event) teko_event_flag_set(sdmmc_dma_context.event, flags);
    else sdmmc_dma_context.event_flags = sdmmc_dma_context.event_flags | flags;
}

void teko_hal_sdmmc_event_clear(uint32_t flags) {
    if(sdmmc_dma_context.event) teko_event_flag_clear(sdmmc_dma_context.event, flags);
    // The local bits are cleared in both cases, while set uses just one of the two places.
    sdmmc_dma_context.event_flags = sdmmc_dma_context.event_flags & ~flags;
}

// Sends a command; the host's error bit for it, 0 on a response.
uint32_t command(uint8_t index, uint32_t arg, uint32_t resp[4]) {
    const uint32_t result = sim_sdmmc_command(index, arg, resp);
    // The response flags are dropped here so that the next command does not see the outcome of
    // this one.
    sim_sdmmc_clear(SIM_SDMMC_CMDREND | SIM_SDMMC_CTIMEOUT | SIM_SDMMC_CCRCFAIL);
    return result == SIM_SDMMC_CMDREND ? 0 : result;
}

uint32_t command(uint8_t index, uint32_t arg) {
    uint32_t resp[4];
    return command(index, arg, resp);
}

// What the data-end and error interrupt does; in this host it runs from the waiting loop.
void sdmmc_irq_handler() {
    const uint32_t status = sim_sdmmc_status();
    if(status & SIM_SDMMC_DATAEND) {
        sim_sdmmc_clear(SIM_SDMMC_DATAEND);
        if(sdmmc_dma_context.state != TransferIdle) {
            // The data path is stopped before CMD12 goes out to end an open-ended multi-block
            // transfer; a failed CMD12 turns the finished transfer into an error.
            sim_sdmmc_stop_data();
            bool failed = false;
            if(sdmmc_dma_context.state == TransferMultiple) {
                const uint32_t error = command(12, 0);
                if(error) {
                    sdmmc_dma_context.hal_error |= error;
                    failed = true;
                }
            }
            // The state goes idle before the event is posted, so that the waiter finds the
            // transfer closed.
            sdmmc_dma_context.state = TransferIdle;
            teko_hal_sdmmc_event_set(failed ? kEventError : kEventDone);
        }
    }
    const uint32_t errors = status & SIM_SDMMC_DATA_ERRORS;
    if(errors) {
        sdmmc_dma_context.hal_error |= errors;
        sim_sdmmc_clear(SIM_SDMMC_DATA_ERRORS);
        // CMD12 takes the card out of its data state; its own result is not used, as the transfer
        // has already failed.
        command(12, 0);
        // If the data-end branch above already closed the transfer, no second event is posted.
        if(sdmmc_dma_context.state != TransferIdle && sdmmc_dma_context.hal_error) {
            sim_sdmmc_stop_data();
            sdmmc_dma_context.state = TransferIdle;
            teko_hal_sdmmc_event_set(kEventError);
        }
    }
}

uint32_t teko_hal_sdmmc_event_wait(uint32_t mask, uint32_t timeout) {
    const uint64_t limit_us = static_cast<uint64_t>(timeout) * 1000;
    // The time counts the 10 us pauses, not the polling in between, so the real wait can be
    // longer. A timeout of 0 still polls once; 1 ms allows 100 pauses.
    for(uint64_t waited = 0;; waited += kPollStepUs) {
        sdmmc_irq_handler();
        if(sdmmc_dma_context.event) {
            // With the operating system the events arrive on the flag, which the wait clears.
            const uint32_t set = teko_event_flag_wait(sdmmc_dma_context.event, mask, TekoFlagWaitAny, 0);
            if(!(set & TekoFlagError)) return set & mask;
        } else if(const uint32_t set = sdmmc_dma_context.event_flags & mask) {
            teko_hal_sdmmc_event_clear(set);
            return set;
        }
        if(waited >= limit_us) return TekoFlagErrorTimeout;
        teko_delay_us(kPollStepUs);
    }
}

TekoHalSdError sdmmc_send_status(uint32_t* status) {
    uint32_t resp[4];
    const uint32_t error = command(13, static_cast<uint32_t>(sdmmc1.card_rca) << 16, resp);
    if(error) {
        TEKO_LOG_E(kTag, "SDMMC_CmdSendStatus failed with error 0x%08lx", static_cast<unsigned long>(error));
        return teko_hal_sdmmc_translate_error(error);
    }
    *status = resp[0];
    return TekoHalSdErrorNone;
}

uint32_t sdmmc_get_card_state() {
    uint32_t status = 0;
    if(sdmmc_send_status(&status) != TekoHalSdErrorNone) return SdCardStateError;
    // Bits 9 to 12 of the R1 status hold the state: 0x900 gives 4, the transfer state, with
    // ready-for-data also set.
    return (status >> 9) & 0xF;
}

TekoHalSdError sdmmc_wait_for_transfer_state(uint32_t timeout_ms) {
    // A status command that fails ends the wait at once; other states, such as programming after a
    // write, are polled until the limit.
    const uint64_t limit_us = static_cast<uint64_t>(timeout_ms) * 1000;
    for(uint64_t waited = 0;; waited += kPollStepUs) {
        const uint32_t state = sdmmc_get_card_state();
        if(state == SdCardStateTransfer) return TekoHalSdErrorNone;
        if(state == SdCardStateError) return TekoHalSdErrorOther;
        if(waited >= limit_us) {
            TEKO_LOG_E(kTag, "sdmmc_get_card_state failed");
            return TekoHalSdErrorTimeout;
        }
        teko_delay_us(kPollStepUs);
    }
}

// Reads a register-sized data block that follows a command.
TekoHalSdError read_register_data(uint8_t* buffer, size_t bytes, uint32_t timeout_ms) {
    sdmmc_dma_context.state = TransferSingle;
    // The error word and the event bits must be emptied before the data path starts, or a leftover
    // from an earlier transfer would end this one early.
    sdmmc_dma_context.hal_error = 0;
    teko_hal_sdmmc_event_clear(kEventDone | kEventError);
    sim_sdmmc_start_data(buffer, bytes, kDataTimeoutCycles);
    const uint32_t events = teko_hal_sdmmc_event_wait(kEventDone | kEventError, timeout_ms);
    // The timeout is a whole error code, so it is compared before the event bits are looked at.
    if(events == TekoFlagErrorTimeout) {
        sim_sdmmc_stop_data();
        sdmmc_dma_context.state = TransferIdle;
        TEKO_LOG_E(kTag, "SDTIMEOUT");
        return TekoHalSdErrorDataTimeout;
    }
    if(events & kEventError) {
        if(sdmmc_dma_context.hal_error & SIM_SDMMC_DTIMEOUT) TEKO_LOG_E(kTag, "SDTIMEOUT");
        else if(sdmmc_dma_context.hal_error & SIM_SDMMC_DCRCFAIL) TEKO_LOG_E(kTag, "SDCRCFAIL");
        else if(sdmmc_dma_context.hal_error & SIM_SDMMC_RXOVERR) TEKO_LOG_E(kTag, "SDRXOVERR");
        return teko_hal_sdmmc_translate_error(sdmmc_dma_context.hal_error);
    }
    return TekoHalSdErrorNone;
}

uint32_t bits(const uint32_t reg[4], int high, int low) {
    uint64_t value = 0;
    for(int bit = high; bit >= low; bit--) {
        // reg[0] holds bits 127 to 96, so bit 120 is bit 24 of reg[3 - 3] = reg[0]. Up to 32 bits
        // fit the result, and a field may cross a word edge, as 73 to 62 does.
        value = (value << 1) | ((reg[3 - bit / 32] >> (bit % 32)) & 1u);
    }
    return static_cast<uint32_t>(value);
}

void sdmmc_parse_info(const uint32_t cid[4]) {
    TekoHalSdInfo& info = sdmmc1.info;
    info.manufacturer_id = static_cast<uint8_t>(bits(cid, 127, 120));
    const uint32_t oem = bits(cid, 119, 104);
    info.oem_id[0] = static_cast<char>(oem >> 8);
    info.oem_id[1] = static_cast<char>(oem);
    info.oem_id[2] = 0;
    // The name spans 40 bits, more than one bits() call returns, so its first character is read
    // apart from the other four.
    const uint32_t name_high = bits(cid, 103, 96);
    const uint32_t name_low = bits(cid, 95, 64);
    info.product_name[0] = static_cast<char>(name_high);
    for(int i = 0; i < 4; i++) info.product_name[1 + i] = static_cast<char>(name_low >> (24 - 8 * i));
    info.product_name[5] = 0;
    const uint32_t revision = bits(cid, 63, 56);
    info.product_revision_major = static_cast<uint8_t>(revision >> 4);
    info.product_revision_minor = static_cast<uint8_t>(revision & 0xF);
    info.product_serial_number = bits(cid, 55, 24);
    info.manufacturing_year = static_cast<uint16_t>(2000 + bits(cid, 19, 12));
    info.manufacturing_month = static_cast<uint8_t>(bits(cid, 11, 8));
}

// info.type must be set before this runs, as it picks the formula, and a high-capacity MMC also
// needs ext_csd_reg filled.
void sdmmc_parse_csd(const uint32_t csd[4]) {
    TekoHalSdInfo& info = sdmmc1.info;
    info.logical_block_size = 512;
    switch(info.type) {
    case TekoHalSdTypeSC:
    case TekoHalSdTypeMMCLowCapacity: {
        const uint64_t c_size = bits(csd, 73, 62);
        const uint32_t mult = bits(csd, 49, 47);
        const uint32_t read_bl_len = bits(csd, 83, 80);
        // With c_size 4095, mult 7 and read_bl_len 9 this is 4096 * 512 * 512 / 512 = 2,097,152
        // blocks, or 1 GiB; the 64-bit product keeps these steps from overflowing.
        info.logical_block_count =
            static_cast<uint32_t>((c_size + 1) * (1ull << (mult + 2)) * (1ull << read_bl_len) / 512);
        break;
    }
    case TekoHalSdTypeHCXC:
        // The field counts units of 512 KiB, which is 1024 blocks: 15,159 gives 15,523,840 blocks.
        info.logical_block_count = (bits(csd, 69, 48) + 1) * 1024;
        break;
    case TekoHalSdTypeMMCHighCapacity:
        // The sector count lies least significant byte first.
        info.logical_block_count = static_cast<uint32_t>(sdmmc1.ext_csd_reg[212]) |
                                   (static_cast<uint32_t>(sdmmc1.ext_csd_reg[213]) << 8) |
                                   (static_cast<uint32_t>(sdmmc1.ext_csd_reg[214]) << 16) |
                                   (static_cast<uint32_t>(sdmmc1.ext_csd_reg[215]) << 24);
        break;
    default:
        TEKO_LOG_E(kTag, "Unknown SD/MMC type: %d", static_cast<int>(info.type));
        teko_crash("Unknown SD/MMC type");
    }
}

void low_speed() {
    // The card clock is kernel_hz / (2 * divider): at 48 MHz the divider is 60 and the clock 400
    // kHz, the top rate for identification. The delay below then comes to 185 + 1 = 186 us.
    sdmmc1.divider = sdmmc1.kernel_hz / 800000;
    sdmmc1.width = 1;
    sdmmc1.ddr = false;
    apply_bus();
    sim_sdmmc_set_power(true);
    // 74 card clock cycles before the first command.
    teko_delay_us(74 * 1000000 / (sdmmc1.kernel_hz / (2 * sdmmc1.divider)) + 1);
}

// Polls CMD13 after a switch until the card is ready for data; a switch error gives `switch_error`.
TekoHalSdError wait_switch(TekoHalSdError switch_error) {
    for(uint32_t polls = 0; polls < kMaxVoltTries; polls++) {
        uint32_t status = 0;
        const TekoHalSdError error = sdmmc_send_status(&status);
        if(error != TekoHalSdErrorNone) return error;
        // The error bit is judged once the card reports ready, since it is still working on the
        // switch until then.
        if(status & kStatusReadyForData) {
            return (status & kStatusSwitchError) ? switch_error : TekoHalSdErrorNone;
        }
    }
    return TekoHalSdErrorTimeout;
}

TekoHalSdError sdmmc_mmc_switch(uint8_t index, uint8_t value, TekoHalSdError switch_error) {
    // Access mode 3 writes one byte of the extended CSD: index 183 with value 1 gives the argument
    // 0x03B70100.
    const uint32_t error =
        command(6, (3u << 24) | (static_cast<uint32_t>(index) << 16) | (static_cast<uint32_t>(value) << 8));
    if(error) return teko_hal_sdmmc_translate_error(error);
    return wait_switch(switch_error);
}

TekoHalSdError sdmmc_mmc_read_ext_csd() {
    const uint32_t error = command(8, 0);
    if(error) return teko_hal_sdmmc_translate_error(error);
    return read_register_data(sdmmc1.ext_csd_reg, sizeof(sdmmc1.ext_csd_reg), kRegisterTimeoutMs);
}

// The class of a 4-bit bus (low nibble) at dual data rate or at 52 MHz, whichever the card will run.
TekoHalSdError sdmmc_mmc_pwr_class_update() {
    const bool ddr = sdmmc1.ext_csd_reg[196] & 0x04;
    const uint8_t wanted = sdmmc1.ext_csd_reg[ddr ? 239 : 202] & 0x0F;
    if(sdmmc1.ext_csd_reg[187] == wanted) return TekoHalSdErrorNone;
    const TekoHalSdError result = sdmmc_mmc_switch(187, wanted, TekoHalSdErrorGeneralUnknownErr);
    // The registers are read again so that ext_csd_reg shows the new class.
    return result == TekoHalSdErrorNone ? sdmmc_mmc_read_ext_csd() : result;
}

TekoHalSdError sdmmc_init_mmc() {
    low_speed();
    command(0, 0);
    uint32_t resp[4];
    uint32_t tries = 0;
    for(;; tries++) {
        if(tries >= kMaxVoltTries) {
            TEKO_LOG_E(kTag, "sdmmc_mmc_power_on failed with error 0x%08x", TekoHalSdErrorInvalidVoltRange);
            return TekoHalSdErrorInvalidVoltRange;
        }
        // An SD card does not answer CMD1, so the error return here is also the way out to the SD
        // sequence.
        const uint32_t error = command(1, 0xC0FF8000u, resp);
        if(error) {
            const TekoHalSdError result = teko_hal_sdmmc_translate_error(error);
            TEKO_LOG_E(kTag, "sdmmc_mmc_power_on failed with error 0x%08x", result);
            return result;
        }
        if(resp[0] & (1u << 31)) break;
    }
    // A top byte of 0xC0 means ready plus sector addressing; 0x80 would be a ready card addressed
    // by bytes.
    if((resp[0] >> 24) == 0xC0) {
        sdmmc1.info.type = TekoHalSdTypeMMCHighCapacity;
        TEKO_LOG_D(kTag, "Found high capacity MMC");
    } else {
        sdmmc1.info.type = TekoHalSdTypeMMCLowCapacity;
        TEKO_LOG_D(kTag, "Found low capacity MMC");
    }
    uint32_t cid[4];
    uint32_t csd[4];
    // The host picks the address of an MMC and assigns it with CMD3. The CSD has to be read before
    // CMD7, because CMD9 is accepted in standby and not once the card is selected.
    sdmmc1.card_rca = 1;
    uint32_t error = command(2, 0, cid);
    if(!error) error = command(3, static_cast<uint32_t>(sdmmc1.card_rca) << 16, resp);
    if(!error) error = command(9, static_cast<uint32_t>(sdmmc1.card_rca) << 16, csd);
    if(!error) error = command(7, static_cast<uint32_t>(sdmmc1.card_rca) << 16, resp);
    if(error) {
        TEKO_LOG_E(kTag, "sdmmc_mmc_init_card failed with error 0x%08x", teko_hal_sdmmc_translate_error(error));
        return teko_hal_sdmmc_translate_error(error);
    }
    uint32_t status = 0;
    TekoHalSdError result = sdmmc_send_status(&status);
    // Has to come before sdmmc_parse_csd, which takes a high-capacity size from these bytes.
    if(result == TekoHalSdErrorNone) result = sdmmc_mmc_read_ext_csd();
    if(result != TekoHalSdErrorNone) {
        TEKO_LOG_E(kTag, "sdmmc_mmc_init_card failed with error 0x%08x", result);
        return result;
    }
    sdmmc1.info.version = TekoHalSdVersion2;
    sdmmc_parse_csd(csd);
    sdmmc_parse_info(cid);
    result = sdmmc_send_status(&status);
    if(result != TekoHalSdErrorNone) {
        TEKO_LOG_E(kTag, "sdmmc_mmc_init_card failed with error 0x%08x", result);
        return result;
    }
    error = command(16, 512);
    if(error) {
        TEKO_LOG_E(kTag, "SDMMC_CmdBlockLength failed with error 0x%08x", error);
        return teko_hal_sdmmc_translate_error(error);
    }
    // 4-bit bus, in the power class the card asks for at that width and its fastest speed.
    result = sdmmc_mmc_pwr_class_update();
    if(result == TekoHalSdErrorNone) result = sdmmc_mmc_switch(183, 1, TekoHalSdErrorGeneralUnknownErr);
    if(result != TekoHalSdErrorNone) {
        TEKO_LOG_E(kTag, "sdmmc_mmc_wide_bus_mode failed");
        return result;
    }
    // The host changes width after the card has confirmed its own switch, so both sides agree
    // before the next data block.
    sdmmc1.width = 4;
    apply_bus();
    // Speed: dual data rate at 52 MHz when offered, else high speed.
    const uint8_t device_type = sdmmc1.ext_csd_reg[196];
    if(device_type & 0x06 || device_type & 0x02) {
        result = sdmmc_mmc_switch(185, 1, TekoHalSdErrorUnsupportedFeature);
        if(result == TekoHalSdErrorNone) {
            // The + 1 keeps the divider at 1 or more, which the test before the dual data rate
            // switch asks for: 48 MHz gives 1, 208 MHz gives 3.
            sdmmc1.divider = sdmmc1.kernel_hz / 104000000 + 1;
            if((device_type & 0x04) && sdmmc1.divider != 0) {
                // Value 5 selects 4 bits at dual data rate; it follows the high-speed switch
                // because the card must be in that mode first.
                result = sdmmc_mmc_switch(183, 5, TekoHalSdErrorUnsupportedFeature);
                if(result == TekoHalSdErrorNone) sdmmc1.ddr = true;
            }
            apply_bus();
        }
        if(result != TekoHalSdErrorNone) {
            TEKO_LOG_E(kTag, "sdmmc_mmc_config_speed_bus_mode failed");
            return result;
        }
    }
    return sdmmc_wait_for_transfer_state(kRegisterTimeoutMs);
}

TekoHalSdError sdmmc_init_sdcard() {
    low_speed();
    command(0, 0);
    uint32_t resp[4];
    // 0x1AA carries the 2.7 to 3.6 V range and the check pattern 0xAA. Cards of version 1 stay
    // silent, so a timeout is an answer here, and CMD0 brings them back to idle.
    uint32_t error = command(8, 0x1AA, resp);
    if(error == SIM_SDMMC_CTIMEOUT) {
        TEKO_LOG_D(kTag, "No response to CMD8, assume SD card v1.x");
        sdmmc1.info.version = TekoHalSdVersion1;
        command(0, 0);
    } else if(error) {
        TEKO_LOG_E(kTag, "Error sending CMD8");
        return teko_hal_sdmmc_translate_error(error);
    } else {
        TEKO_LOG_D(kTag, "Response to CMD8, assume SD card v2.x");
        sdmmc1.info.version = TekoHalSdVersion2;
    }
    for(uint32_t tries = 0;; tries++) {
        if(tries >= kMaxVoltTries) {
            TEKO_LOG_E(kTag, "sdmmc_power_on failed with error 0x%08x", TekoHalSdErrorInvalidVoltRange);
            return TekoHalSdErrorInvalidVoltRange;
        }
        // Application commands need CMD55 in front each time. The address argument is 0 because
        // the card has none yet.
        error = command(55, 0);
        if(!error) error = command(41, 0xC1100000u, resp);
        if(error) {
            TEKO_LOG_E(kTag, "sdmmc_power_on failed with error 0x%08x", teko_hal_sdmmc_translate_error(error));
            return teko_hal_sdmmc_translate_error(error);
        }
        if(resp[0] & (1u << 31)) break;
    }
    // Bit 30 has a meaning once the ready bit is set, hence its place after the loop.
    sdmmc1.info.type = (resp[0] & (1u << 30)) ? TekoHalSdTypeHCXC : TekoHalSdTypeSC;
    uint32_t cid[4];
    uint32_t csd[4];
    error = command(2, 0, cid);
    if(!error) {
        sdmmc1.card_rca = 0;
        const uint64_t limit_us = static_cast<uint64_t>(kRegisterTimeoutMs) * 1000;
        for(uint64_t waited = 0;; waited += kPollStepUs) {
            // An SD card chooses its own address and returns it in the upper 16 bits. Zero is
            // refused, because CMD7 with address 0 deselects cards, so CMD3 is repeated for a new
            // one.
            error = command(3, 0, resp);
            if(!error) sdmmc1.card_rca = static_cast<uint16_t>(resp[0] >> 16);
            if(error || sdmmc1.card_rca != 0) break;
            if(waited >= limit_us) {
                TEKO_LOG_E(kTag, "sdmmc_init_card failed with error 0x%08x", TekoHalSdErrorTimeout);
                TEKO_LOG_E(kTag, "sdmmc_init_card failed");
                return TekoHalSdErrorTimeout;
            }
            teko_delay_us(kPollStepUs);
        }
    }
    if(!error) error = command(9, static_cast<uint32_t>(sdmmc1.card_rca) << 16, csd);
    if(!error) {
        sdmmc_parse_csd(csd);
        sdmmc_parse_info(cid);
        error = command(7, static_cast<uint32_t>(sdmmc1.card_rca) << 16, resp);
    }
    if(!error) error = command(16, 512);
    if(error) {
        TEKO_LOG_E(kTag, "sdmmc_init_card failed with error 0x%08x", teko_hal_sdmmc_translate_error(error));
        TEKO_LOG_E(kTag, "sdmmc_init_card failed");
        return teko_hal_sdmmc_translate_error(error);
    }
    // SD status: the speed class.
    uint8_t sd_status[64];
    error = command(55, static_cast<uint32_t>(sdmmc1.card_rca) << 16);
    if(error) {
        TEKO_LOG_E(kTag, "SDMMC_CmdAppCommand failed with error 0x%08lx", static_cast<unsigned long>(error));
        TEKO_LOG_E(kTag, "sd_mmc_get_card_status failed");
        return teko_hal_sdmmc_translate_error(error);
    }
    // After CMD55 this is ACMD13, which returns the 64-byte SD status as data, unlike the plain
    // CMD13 of sdmmc_send_status.
    error = command(13, 0);
    TekoHalSdError result = error ? teko_hal_sdmmc_translate_error(error)
                                  : read_register_data(sd_status, sizeof(sd_status), kRegisterTimeoutMs);
    if(result != TekoHalSdErrorNone) {
        TEKO_LOG_E(kTag, "sdmmc_send_status_command failed with error 0x%08x", result);
        TEKO_LOG_E(kTag, "sd_mmc_get_card_status failed");
        return result;
    }
    // Byte 14 holds the UHS grade in its high nibble and the UHS allocation unit size in the low
    // one; either being non-zero counts as ultra high.
    const uint8_t uhs = sd_status[14];
    if(sdmmc1.info.type == TekoHalSdTypeHCXC) {
        sdmmc1.info.speed = ((uhs >> 4) || (uhs & 0xF)) ? TekoHalSdSpeedUltraHigh : TekoHalSdSpeedHigh;
    } else {
        sdmmc1.info.speed = TekoHalSdSpeedNormal;
    }
    // Wide bus.
    uint32_t status = 0;
    result = sdmmc_send_status(&status);
    if(result == TekoHalSdErrorNone && (status & kStatusLocked)) {
        TEKO_LOG_E(kTag, "SD Card unlock failed");
        result = TekoHalSdErrorLockUnlockFailed;
    }
    uint8_t scr[8] = {};
    if(result == TekoHalSdErrorNone) {
        error = command(55, static_cast<uint32_t>(sdmmc1.card_rca) << 16);
        if(!error) error = command(51, 0);
        if(error) TEKO_LOG_E(kTag, "SDMMC_CmdSendSCR failed with error 0x%08lx", static_cast<unsigned long>(error));
        result = error ? teko_hal_sdmmc_translate_error(error) : read_register_data(scr, sizeof(scr), 1000);
    }
    // Bit 2 of SCR byte 1 says that the card takes a 4-bit bus; without it the setup ends in an
    // error rather than staying at 1 bit.
    if(result == TekoHalSdErrorNone && !(scr[1] & 0x04)) result = TekoHalSdErrorRequestNotApplicable;
    if(result == TekoHalSdErrorNone) {
        error = command(55, static_cast<uint32_t>(sdmmc1.card_rca) << 16);
        if(!error) error = command(6, 2);
        if(error) {
            TEKO_LOG_E(kTag, "SDMMC_CmdBusWidth failed with error 0x%08lx", static_cast<unsigned long>(error));
            result = teko_hal_sdmmc_translate_error(error);
        }
    }
    if(result != TekoHalSdErrorNone) {
        TEKO_LOG_E(kTag, "sdmmc_wide_bus_enable failed with error 0x%08x", result);
        TEKO_LOG_E(kTag, "sdmmc_config_wide_bus_operation failed");
        return result;
    }
    sdmmc1.width = 4;
    const uint32_t hz = sdmmc1.kernel_hz;
    // Divider 0 passes the kernel clock on undivided. From 100 MHz, a high-speed card gets divider
    // 1 and 50 MHz, a normal one divider 2 and 25 MHz.
    if(hz < 50000000 || sdmmc1.info.speed == TekoHalSdSpeedUltraHigh) sdmmc1.divider = 0;
    else if(sdmmc1.info.speed == TekoHalSdSpeedHigh) sdmmc1.divider = hz <= 50000000 ? 0 : hz / 100000000;
    else sdmmc1.divider = hz <= 25000000 ? 0 : hz / 50000000;
    apply_bus();
    command(16, 512);
    result = sdmmc_wait_for_transfer_state(kRegisterTimeoutMs);
    if(result != TekoHalSdErrorNone) TEKO_LOG_E(kTag, "sdmmc_wait_for_transfer_state failed");
    return result;
}

// Aborts the data path and clears card_alive, so teko_hal_sdmmc_get_card_info reports the card
// absent until teko_hal_sdmmc_init_card succeeds again.
void stop_transfer() {
    sim_sdmmc_stop_data();
    sim_sdmmc_clear(0xFFFFFFFFu);
    sdmmc_dma_context.state = TransferIdle;
    sdmmc1.card_alive = false;
}

TekoHalSdError transfer(bool write, uint8_t* buffer, uint32_t address, uint32_t count, size_t timeout_ms) {
    if(count == 0) return TekoHalSdErrorNone;
    // The sum is formed in 64 bits, so an address near the top of the 32-bit range cannot wrap
    // round and pass.
    if(static_cast<uint64_t>(address) + count > sdmmc1.info.logical_block_count) {
        TEKO_LOG_E(kTag, "Address out of range");
        return TekoHalSdErrorParam;
    }
    sim_sdmmc_clear(0xFFFFFFFFu);
    const bool byte_addressed = sdmmc1.info.type == TekoHalSdTypeSC || sdmmc1.info.type == TekoHalSdTypeMMCLowCapacity;
    uint8_t bounce[512];
    const bool aligned = (reinterpret_cast<uintptr_t>(buffer) & 3u) == 0;
    uint32_t done = 0;
    while(done < count) {
        // An aligned buffer goes out as one command for all blocks. An unaligned one is moved
        // block by block through the bounce buffer: 3 blocks make three single-block commands.
        const uint32_t chunk = aligned ? count - done : 1;
        const uint32_t block = address + done;
        uint8_t* data = aligned ? buffer + static_cast<size_t>(done) * 512 : bounce;
        if(!aligned && write) std::memcpy(bounce, buffer + static_cast<size_t>(done) * 512, 512);
        teko_check((reinterpret_cast<uintptr_t>(data) & 3u) == 0,
                   write ? "sdmmc_write_blocks_dma: data pointer is not aligned"
                         : "sdmmc_read_blocks_dma: data pointer is not aligned");
        teko_hal_sdmmc_event_clear(kEventDone | kEventError);
        sdmmc_dma_context.hal_error = 0;
        // The state is set before the data starts, since the handler needs it to tell whether
        // CMD12 must end the transfer.
        sdmmc_dma_context.state = chunk == 1 ? TransferSingle : TransferMultiple;
        const uint8_t index = write ? (chunk == 1 ? 24 : 25) : (chunk == 1 ? 17 : 18);
        // Low-capacity cards take a byte offset, so block 10 is sent as 5120; the others take the
        // block number.
        const uint32_t error = command(index, byte_addressed ? block * 512 : block);
        if(error) {
            if(write) {
                TEKO_LOG_E(kTag, "sdmmc_write_blocks_dma failed with error 0x%08lx", static_cast<unsigned long>(error));
                TEKO_LOG_E(kTag, "sdmmc_write_blocks_dma call failed for %lu blocks at 0x%08lx",
                           static_cast<unsigned long>(chunk), static_cast<unsigned long>(block));
            } else {
                TEKO_LOG_E(kTag, "SDMMC_CmdReadSingle/MultiBlock failed with error 0x%08lx",
                           static_cast<unsigned long>(error));
                TEKO_LOG_E(kTag, "sdmmc_read_blocks_dma call failed for %lu blocks at 0x%08lx",
                           static_cast<unsigned long>(chunk), static_cast<unsigned long>(block));
            }
            stop_transfer();
            return teko_hal_sdmmc_translate_error(error);
        }
        sim_sdmmc_start_data(data, static_cast<size_t>(chunk) * 512, kDataTimeoutCycles);
        const uint32_t events = teko_hal_sdmmc_event_wait(kEventDone | kEventError, static_cast<uint32_t>(timeout_ms));
        if(events == TekoFlagErrorTimeout) {
            TEKO_LOG_E(kTag, "DMA operation timeout for %lu blocks at 0x%08lx", static_cast<unsigned long>(chunk),
                       static_cast<unsigned long>(block));
            stop_transfer();
            return TekoHalSdErrorTimeout;
        }
        if(events & kEventError) {
            TEKO_LOG_E(kTag, "DMA operation error 0x%08lx for %lu blocks at 0x%08lx",
                       static_cast<unsigned long>(sdmmc_dma_context.hal_error), static_cast<unsigned long>(chunk),
                       static_cast<unsigned long>(block));
            const TekoHalSdError result = teko_hal_sdmmc_translate_error(sdmmc_dma_context.hal_error);
            stop_transfer();
            return result;
        }
        // A finished data phase does not mean that the card is ready: after a write it may still
        // be programming, so its state is polled before the next command.
        const TekoHalSdError state = sdmmc_wait_for_transfer_state(static_cast<uint32_t>(timeout_ms));
        if(state != TekoHalSdErrorNone) {
            if(write) {
                TEKO_LOG_E(kTag, "sdmmc_wait_for_transfer_state failed after DMA for %lu blocks at 0x%08lx",
                           static_cast<unsigned long>(chunk), static_cast<unsigned long>(block));
            } else {
                TEKO_LOG_E(kTag, "sdmmc_wait_for_transfer_state failed after DMA for %lu blocks at 0x%08lx: %u",
                           static_cast<unsigned long>(chunk), static_cast<unsigned long>(block), state);
            }
        }
        if(!aligned && !write) std::memcpy(buffer + static_cast<size_t>(done) * 512, bounce, 512);
        done += chunk;
    }
    return TekoHalSdErrorNone;
}

} // namespace

extern "C" {

// Maps a single host error bit to an error code. Two cases are named, and the other bits from 4 to
// 31 map to their number less one, so 1 << 4 gives 3; bits 0 and 2 and mixed errors such as 0x0A
// become TekoHalSdErrorOther.
TekoHalSdError teko_hal_sdmmc_translate_error(uint32_t hal_error) {
    if(hal_error == 0) return TekoHalSdErrorNone;
    if(hal_error & (hal_error - 1)) return TekoHalSdErrorOther; // more than one bit
    if(hal_error == (1u << 1)) return TekoHalSdErrorDataCrcFail;
    if(hal_error == (1u << 3)) return TekoHalSdErrorDataTimeout;
    for(uint32_t bit = 4; bit < 32; bit++) {
        if(hal_error == (1u << bit)) return static_cast<TekoHalSdError>(bit - 1);
    }
    return TekoHalSdErrorOther;
}

void teko_hal_sdmmc_init(bool have_rtos) {
    // Freed before the record is overwritten, or the old event object would be lost on a repeated
    // init. This must not run during a transfer, because the waiter would be left with a freed
    // event.
    if(sdmmc_dma_context.event) teko_event_flag_free(sdmmc_dma_context.event);
    sdmmc_dma_context = SdMmcDmaContext{};
    if(have_rtos) sdmmc_dma_context.event = teko_event_flag_alloc();
    sdmmc1 = SdMmc{};
    sim_sdmmc_reset();
    TEKO_LOG_I(kTag, "Init OK");
}

TekoHalSdError teko_hal_sdmmc_init_card(void) {
    sdmmc1.card_alive = false;
    sdmmc1.info = TekoHalSdInfo{};
    // Both sequences need this rate at once, because low_speed() derives the divider from it.
    sdmmc1.kernel_hz = teko_hal_clock_get_freq(TekoHalClockHwSdMmc12);
    teko_hal_bus_enable(TekoHalBusSDMMC1);
    sim_sdmmc_set_power(false);
    teko_delay_ms(135);
    TekoHalSdError result = sdmmc_init_mmc();
    if(result != TekoHalSdErrorNone) {
        TEKO_LOG_E(kTag, "sdmmc_init_mmc failed");
        TEKO_LOG_I(kTag, "MMC init failed, trying SD card");
        // The power is cut and info cleared so that the SD sequence meets a freshly powered card
        // and no leftovers from the MMC attempt.
        sim_sdmmc_set_power(false);
        sdmmc1.info = TekoHalSdInfo{};
        result = sdmmc_init_sdcard();
        if(result != TekoHalSdErrorNone) {
            TEKO_LOG_E(kTag, "SD card init failed");
            return result;
        }
    }
    sdmmc1.card_alive = true;
    return TekoHalSdErrorNone;
}

TekoHalSdError teko_hal_sdmmc_read_blocks(uint8_t* buffer, uint32_t address, uint32_t count, size_t timeout_ms) {
    return transfer(false, buffer, address, count, timeout_ms);
}

TekoHalSdError teko_hal_sdmmc_write_blocks(const uint8_t* buffer, uint32_t address, uint32_t count, size_t timeout_ms) {
    // The data path only reads the buffer of a write.
    return transfer(true, const_cast<uint8_t*>(buffer), address, count, timeout_ms);
}

TekoHalSdError teko_hal_sdmmc_get_card_info(TekoHalSdInfo* info) {
    teko_check(info);
    if(!sdmmc1.card_alive) return TekoHalSdErrorCardAbsent;
    *info = sdmmc1.info;
    return TekoHalSdErrorNone;
}

bool teko_hal_sd_alive(void) {
    return sdmmc1.card_alive;
}

} // extern "C"
