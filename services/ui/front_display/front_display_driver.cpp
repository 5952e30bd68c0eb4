// The LED driver chain of the front matrix: encoding, gamma, chip set-up, lead-in and the transfer's report.

#include "front_display.h"
#include "front_display_i.h"

#include <core/check.h>
#include <core/kernel.h>
#include <teko_hal_cpu.h>
#include <teko_hal_dma.h>
#include <teko_hal_interrupt.h>
#include <teko_hal_octospi.h>
#include <teko_hal_tim.h>

#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t kClockDivider = 8; // 20 MHz shift clock
// One lead word and three rounds of three words, each word four bytes on the wire: (1 + 9) * 4 =
// 40.
constexpr uint32_t kRegisterStreamSize = 40;
constexpr uint32_t kLeadInStepMs = 5;
constexpr float kGamma = 2.8f;
constexpr float kGammaDim = 2.5f;

// Nibble n spread onto the even bit positions (line 0) of one byte.
constexpr uint8_t interleave_lut[16] = {0x00, 0x01, 0x04, 0x05, 0x10, 0x11, 0x14, 0x15,
                                        0x40, 0x41, 0x44, 0x45, 0x50, 0x51, 0x54, 0x55};

// The three values go out in reverse, the third one first.
struct ChipRegister {
    LedDriverCommand command;
    uint16_t value[3];
};

constexpr ChipRegister kSetup[] = {
    {LedDriverCmdWriteCfg1, {0x1730, 0x1730, 0x1730}},
    {LedDriverCmdWriteCfg2, {0x7FFF, 0x73FF, 0x5FFF}},
    {LedDriverCmdWriteCfg3, {0x41F7, 0x41F7, 0x41F7}},
    {LedDriverCmdWriteCfg4, {0x4001, 0x4001, 0x4001}},
    {LedDriverCmdEnOp, {0, 0, 0}},
};

// The one driver instance, shared by the service thread and two interrupts. The buffer belongs to
// the running transfer from the moment it is armed until its end is reported.
struct FrontDisplayDriver {
    uint8_t spi_buf[FRONT_DISPLAY_SPI_BUF_SIZE];
    uint16_t gamma_lut[256];
    // Each colour level as its four ready wire bytes, so encoding a frame only copies.
    uint32_t wire_lut[256];
    // For each position in the stream, the index of the pixel sent there.
    uint16_t index_lut[FRONT_DISPLAY_PIXELS];
    uint32_t dma_channel;
    bool dma_allocated;
    // Finished transfers of the lead-in. The interrupt advances it while the starting thread polls
    // it, hence volatile.
    volatile uint32_t refresh_count;
    volatile uint32_t vsync_count;
    FrontDisplayCallback load_done_callback;
    void* callback_context;
};

FrontDisplayDriver led_driver;

// Within each block of 16 groups, groups 0 to 7 give rows 15 down to 8, and groups 8 to 15 give
// rows 0 up to 7.
uint32_t row_of_group(uint32_t group) {
    const uint32_t b = group % 16;
    return b < 8 ? 15 - b : b - 8;
}

void set_brightness_tables(uint8_t brightness) {
    front_display_gamma_lut_generate(led_driver.gamma_lut, brightness);
    front_display_wire_lut_generate(led_driver.wire_lut, led_driver.gamma_lut);
}

// Polled waits read the cycle counter, which is also what lets simulated time run while they spin.
void wait_dma_idle() {
    while(!teko_hal_dma_gpdma_is_idle(led_driver.dma_channel)) (void)teko_hal_cpu_get_cycle_count();
    teko_hal_dma_gpdma_clear_complete(led_driver.dma_channel);
}

// Unsynchronised and without a report: the set-up writes and the init's black frame.
void send_polled(uint32_t size) {
    teko_hal_octospi_dma_load(led_driver.dma_channel, led_driver.spi_buf, size);
    teko_hal_dma_gpdma_start(led_driver.dma_channel, false);
    wait_dma_idle();
}

// Builds the stream in the frame buffer, so it may run only while no frame is being sent.
void write_reg(const ChipRegister& reg) {
    front_display_encode_register(led_driver.spi_buf, reg.command, reg.value);
    send_polled(kRegisterStreamSize);
}

void encode_black() {
    static const uint8_t black[FRONT_DISPLAY_FRAME_SIZE] = {};
    front_display_encode_frame(led_driver.spi_buf, black, led_driver.wire_lut, led_driver.index_lut);
}

// Only loads and arms the transfer; the timer interrupt starts it at the end of a scan cycle. The
// buffer must stay untouched until then and through the transfer.
void send_buffer() {
    teko_hal_dma_gpdma_clear_complete(led_driver.dma_channel);
    teko_hal_octospi_dma_load(led_driver.dma_channel, led_driver.spi_buf, FRONT_DISPLAY_SPI_BUF_SIZE);
    front_display_scan_data_sync_enable();
}

void transfer_complete_isr(void*) {
    teko_hal_dma_gpdma_set_complete_interrupt(led_driver.dma_channel, false);
    teko_hal_dma_gpdma_clear_complete(led_driver.dma_channel);
    // The first FRONT_DISPLAY_LEAD_IN - 1 transfers are just counted and the next one turns the
    // rows on, so the LEDs stay dark until the chain has been fed black frames. Only transfers
    // after that reach the callback, which is why the service sees no end for the lead-in.
    if(led_driver.refresh_count < FRONT_DISPLAY_LEAD_IN - 1) {
        led_driver.refresh_count = led_driver.refresh_count + 1;
        return;
    }
    if(led_driver.refresh_count == FRONT_DISPLAY_LEAD_IN - 1) {
        front_display_scan_output_enable(true);
        led_driver.refresh_count = FRONT_DISPLAY_LEAD_IN;
        return;
    }
    if(led_driver.load_done_callback) led_driver.load_done_callback(led_driver.callback_context);
}

} // namespace

extern "C" {

void front_display_gamma_lut_generate(uint16_t* lut, uint8_t brightness) {
    teko_check(lut);
    if(brightness == 0) {
        std::memset(lut, 0, 256 * sizeof(uint16_t));
        return;
    }
    const uint32_t b = brightness > FRONT_DISPLAY_BRIGHTNESS_MAX ? FRONT_DISPLAY_BRIGHTNESS_MAX : brightness;
    // The exponent rises with brightness, from close to 2.5 at the dim end to 2.8 at 100. At 50 it
    // is 2.65 with a scale of 32767.5, so input 255 gives 32768.
    const float gamma = kGammaDim + float(b) * (kGamma - kGammaDim) / 100.0f;
    const float scale = float(b) * 65535.0f / 100.0f;
    for(uint32_t i = 0; i < 256; i++) {
        // Rounding up keeps every input above 0 at 1 or more, so dark colours do not vanish at low
        // brightness.
        const float level = std::ceil(scale * std::pow(float(i) / 255.0f, gamma));
        lut[i] = level >= 65535.0f ? 65535 : uint16_t(level);
    }
}

void front_display_index_lut_generate(uint16_t* lut) {
    teko_check(lut);
    for(uint32_t t = 0; t < FRONT_DISPLAY_PIXELS; t++) {
        // Three neighbouring positions share a row and lie 24 columns apart, the right one first:
        // positions 0, 1 and 2 are columns 48, 24 and 0 of row 15. The column moves on by one
        // every 48 positions, after 16 groups.
        const uint32_t column = t / 48 + (2 - t % 3) * 24;
        lut[t] = uint16_t(column + FRONT_DISPLAY_WIDTH * row_of_group(t / 3));
    }
}

// Spreads 16 bits over four bytes, highest nibble first, with data on the even bits and the latch
// on the odd ones. Value 0x8001 with one latch clock gives 0x40, 0x00, 0x00, 0x03.
void front_display_encode_word(uint8_t* out, uint16_t value, uint32_t latch_clocks) {
    teko_check(out && latch_clocks <= 16);
    for(uint32_t k = 0; k < 4; k++) out[k] = interleave_lut[(value >> (12 - 4 * k)) & 0xF];
    // The latch line is high for the word's last clocks: the odd bits from the end.
    for(uint32_t clock = 0; clock < latch_clocks; clock++) out[3 - clock / 4] |= uint8_t(0x02 << (2 * (clock % 4)));
}

void front_display_wire_lut_generate(uint32_t* wire_lut, const uint16_t* gamma_lut) {
    teko_check(wire_lut && gamma_lut);
    for(uint32_t i = 0; i < 256; i++)
        front_display_encode_word(reinterpret_cast<uint8_t*>(&wire_lut[i]), gamma_lut[i], 0);
}

void front_display_encode_frame(uint8_t* out, const uint8_t* frame, const uint32_t* wire_lut,
                                const uint16_t* index_lut) {
    const uint16_t* index = index_lut;
    for(uint32_t group = 0; group < FRONT_DISPLAY_GROUPS; group++) {
        for(uint32_t k = 0; k < 3; k++) {
            const uint8_t* pixel = &frame[size_t(*index++) * 3];
            // A shortcut for black: level 0 encodes to zero bytes at any brightness, so the result
            // equals the table's.
            if((pixel[0] | pixel[1] | pixel[2]) == 0) {
                std::memset(out, 0, 12);
            } else {
                std::memcpy(out, &wire_lut[pixel[0]], 4);
                std::memcpy(out + 4, &wire_lut[pixel[1]], 4);
                std::memcpy(out + 8, &wire_lut[pixel[2]], 4);
            }
            out += 12;
        }
        out[-1] |= 0x02; // DataLatch: the latch high in the group's last clock
    }
}

void front_display_encode_register(uint8_t* out, LedDriverCommand command, const uint16_t* values) {
    teko_check(out && values);
    // The command's numeric value is the number of clocks its latch stays high.
    const uint32_t n = uint32_t(command);
    front_display_encode_word(out, 0, LedDriverCmdPreactive);
    out += 4;
    for(uint32_t round = 0; round < 3; round++) {
        for(uint32_t w = 0; w < 3; w++) {
            uint32_t latch = 0;
            if(round == 2) {
                // The command's latch runs over the tail of the last three words.
                const uint32_t from_end = 2 - w;
                const uint32_t before = from_end * 16;
                // A latch of 20 clocks covers the whole last word (20, capped at 16) and the final
                // 4 clocks of the word before it; the first word gets none.
                latch = n > before ? n - before : 0;
                if(latch > 16) latch = 16;
            }
            front_display_encode_word(out, values[2 - w], latch);
            out += 4;
        }
    }
}

void front_display_driver_init(uint8_t brightness) {
    // This also clears the callback and both counters, so every start runs the full lead-in again
    // and the callback must be set anew.
    std::memset(&led_driver, 0, sizeof(led_driver));
    front_display_index_lut_generate(led_driver.index_lut);
    set_brightness_tables(brightness);
    teko_hal_octospi_init(kClockDivider);
    teko_check(teko_hal_dma_allocate_gpdma_channel(&led_driver.dma_channel));
    led_driver.dma_allocated = true;
    teko_hal_octospi_dma_init(led_driver.dma_channel);
    teko_hal_interrupt_set_isr_ex(TekoHalInterruptId(teko_hal_dma_get_gpdma_interrupt_id(led_driver.dma_channel)),
                                  TekoHalInterruptPriorityHighest, transfer_complete_isr, nullptr);
    for(const ChipRegister& reg : kSetup) write_reg(reg);
    encode_black();
    send_polled(FRONT_DISPLAY_SPI_BUF_SIZE);
}

void front_display_driver_set_update_callback(FrontDisplayCallback callback, void* context) {
    // The context goes in first, because the interrupt tests the callback and then passes the
    // context along.
    led_driver.callback_context = context;
    led_driver.load_done_callback = callback;
}

void front_display_driver_start(void) {
    encode_black();
    do {
        teko_delay_ms(kLeadInStepMs);
        // The count is read right after arming, so the loop normally ends with one transfer still
        // to come, and the end of that one turns the rows on.
        send_buffer();
    } while(led_driver.refresh_count <= FRONT_DISPLAY_LEAD_IN - 2);
}

// Encodes straight into the transfer buffer, so the caller must have seen the end of the previous
// frame first.
void front_display_driver_send_frame(const uint8_t* frame) {
    teko_check(frame);
    front_display_encode_frame(led_driver.spi_buf, frame, led_driver.wire_lut, led_driver.index_lut);
    send_buffer();
}

// Only the tables change; a frame already encoded keeps its old brightness.
void front_display_driver_set_brightness(uint8_t brightness) {
    set_brightness_tables(brightness);
}

void front_display_driver_deinit(void) {
    // The channel is stopped before it is given back, and the flag keeps a second call from
    // freeing it twice.
    if(led_driver.dma_allocated) {
        teko_hal_dma_gpdma_stop(led_driver.dma_channel);
        teko_hal_dma_free_gpdma_channel(led_driver.dma_channel);
        led_driver.dma_allocated = false;
    }
    teko_hal_octospi_deinit();
}

uint32_t front_display_driver_get_refresh_count(void) {
    return led_driver.refresh_count;
}

uint32_t front_display_driver_get_vsync_count(void) {
    return led_driver.vsync_count;
}

// Compare 1 of the first line after an armed scan-cycle end: the frame goes out now, the first ten after a
// vertical sync.
void TIM5_IRQHandler(void) {
    if(teko_hal_tim_line_timer_sync_pending()) {
        if(led_driver.vsync_count < FRONT_DISPLAY_VSYNCS) {
            teko_hal_octospi_write_byte(FRONT_DISPLAY_VSYNC_BYTE);
            led_driver.vsync_count = led_driver.vsync_count + 1;
        }
        teko_hal_dma_gpdma_start(led_driver.dma_channel, true);
    }
    // Turned off on each pass, so one armed request starts one transfer and the next has to be
    // armed again.
    teko_hal_tim_line_timer_sync_interrupt(false);
}

} // extern "C"
