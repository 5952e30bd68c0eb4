/*
 * Streams 16-bit mono samples to the NS4168 amplifier over I2S, with a circular DMA block feeding
 * the SAI. Setup picks the clock divider, configures the frame and claims a DMA channel; the
 * caller then supplies a buffer and a callback and starts the stream. The interrupt handler
 * reports the half-way and end points of each pass, so the caller can refill the half just played.
 * Start, stop and the callback swap run in critical sections, because the handler shares the one
 * static state.
 */
#include "teko_hal_sai.h"

#include "teko_hal_bus.h"
#include "teko_hal_dma.h"
#include "teko_hal_gpio.h"
#include "teko_hal_interrupt.h"
#include "teko_hal_resources_pins.h"

#include <core/check.h>
#include <core/common_defines.h>
#include <core/kernel.h>
#include <core/log.h>

#include <sim_cpu.h>
#include <sim_gpdma.h>
#include <sim_rcc.h>
#include <sim_sai.h>

#define TAG "TekoHalSai"

namespace {

constexpr uint32_t kReferenceHz = 11289600; // 256 x 44,100 Hz / 10
constexpr uint32_t kWantedHz = 44100;
constexpr uint32_t kDmaInterrupts = SIM_GPDMA_CCR_TCIE | SIM_GPDMA_CCR_HTIE | SIM_GPDMA_CCR_DTEIE |
                                    SIM_GPDMA_CCR_ULEIE | SIM_GPDMA_CCR_USEIE | SIM_GPDMA_CCR_TOIE;

TekoHalSai sai = {};

const GpioPin* const kPins[] = {&gpio_i2s_sd, &gpio_i2s_fs, &gpio_i2s_sck};

bool wait_enable(bool on) {
    sim_sai_set_enabled(on);
    // The bound counts register polls, not time: at 160 MHz it is 22857 * 4 = 91428 polls. The
    // enable bit is read back because a running SAI finishes its frame before the bit falls.
    const uint32_t polls = sim_cpu_get_core_clock_hz() / 7000 * 4;
    for(uint32_t i = 0; i < polls; i++) {
        if(sim_sai_get_enabled() == on) return true;
    }
    return false;
}

bool teko_hal_sai_enable() {
    return wait_enable(true);
}

bool teko_hal_sai_disable() {
    return wait_enable(false);
}

void teko_hal_sai_init_pins(TekoHalSaiPinDriver driver) {
    for(const GpioPin* pin : kPins) {
        if(driver == TekoHalSaiPinDriverPeripheral) {
            teko_hal_gpio_init_ex(pin, GpioModeAltFunctionPushPull, GpioPullNo, GpioSpeedLow, GpioAltFn13SAI1);
        } else {
            teko_hal_gpio_init(pin, GpioModeOutputPushPull, GpioPullNo, GpioSpeedLow);
        }
    }
}

void teko_hal_sai_isr(void*) {
    const uint32_t ch = sai.dma_channel;
    const uint32_t status = sim_gpdma_get_status(ch);
    // The error flags have no recovery path and stop the system before any data event is handled.
    if(status & SIM_GPDMA_CSR_TOF) teko_crash("SAI DMA trigger overrun");
    if(status & SIM_GPDMA_CSR_USEF) teko_crash("SAI DMA user setting error Hi");
    if(status & SIM_GPDMA_CSR_ULEF) teko_crash("SAI DMA user setting error Lo");
    if(status & SIM_GPDMA_CSR_DTEF) teko_crash("SAI DMA data transfer error");
    if(status & SIM_GPDMA_CSR_HTF) {
        // Cleared before the callback, so a new event raised while it runs is not lost. Both
        // events can be served in one call, half first.
        sim_gpdma_clear_flags(ch, SIM_GPDMA_CSR_HTF);
        if(sai.callback) sai.callback(TekoHalSaiEventHalfTransfer, sai.callback_context);
    }
    if(status & SIM_GPDMA_CSR_TCF) {
        sim_gpdma_clear_flags(ch, SIM_GPDMA_CSR_TCF);
        if(sai.callback) sai.callback(TekoHalSaiEventTransferComplete, sai.callback_context);
    }
}

void configure_dma() {
    // Memory to the data register in half-words, bursts of 8 from memory, high priority: a circular linked list
    // that reloads the same block.
    SimGpdmaConfig config = {};
    config.request = SimGpdmaRequestSai1A;
    config.direction = SimGpdmaDirectionMemoryToPeripheral;
    config.source = sai.dma_data_ptr;
    config.source_increment = true;
    config.block_bytes = sai.dma_data_size;
    config.circular = true;
    sim_gpdma_configure(sai.dma_channel, &config);
}

void teko_hal_sai_init_dma() {
    teko_check(teko_hal_dma_allocate_gpdma_channel(&sai.dma_channel), "No free DMA channel");
    sim_gpdma_set_control(sai.dma_channel, kDmaInterrupts);
    teko_hal_interrupt_set_isr(TekoHalInterruptId(teko_hal_dma_get_gpdma_interrupt_id(sai.dma_channel)),
                               teko_hal_sai_isr, nullptr);
}

bool channel_idle() {
    return !(sim_gpdma_get_control(sai.dma_channel) & SIM_GPDMA_CCR_EN);
}

void teko_hal_sai_start_dma() {
    teko_check(sai.dma_data_ptr && sai.dma_data_size);
    // The channel must be at rest, since configuring rewrites the block it would be reading.
    teko_check(channel_idle());
    configure_dma();
    sim_gpdma_set_control(sai.dma_channel, kDmaInterrupts | SIM_GPDMA_CCR_EN);
}

bool teko_hal_sai_stop_dma() {
    // Suspend first and wait for the idle flag, so that the reset does not cut a burst short; if
    // the flag stays away, the channel is not reset and the result is false.
    sim_gpdma_set_control(sai.dma_channel, kDmaInterrupts | SIM_GPDMA_CCR_EN | SIM_GPDMA_CCR_SUSP);
    const uint32_t polls = sim_cpu_get_core_clock_hz() / 7000 * 4;
    bool suspended = false;
    for(uint32_t i = 0; i < polls && !suspended; i++) {
        suspended = (sim_gpdma_get_status(sai.dma_channel) & SIM_GPDMA_CSR_IDLEF) != 0;
    }
    if(!suspended) return false;
    sim_gpdma_set_control(sai.dma_channel, kDmaInterrupts | SIM_GPDMA_CCR_RESET);
    sim_gpdma_clear_flags(sai.dma_channel, SIM_GPDMA_CSR_EVENTS);
    return channel_idle();
}

void clock_by_hand() {
    teko_hal_gpio_write(&gpio_i2s_sd, false);
    // Eight halves make four frames of 32 bits at a bit clock of about 23 kHz, with data held low:
    // 8 * 16 * 44 us is about 5.6 ms.
    for(int half = 0; half < 8; half++) {
        teko_hal_gpio_write(&gpio_i2s_fs, half & 1);
        for(int bit = 0; bit < 16; bit++) {
            teko_hal_gpio_write(&gpio_i2s_sck, true);
            teko_delay_us(22);
            teko_hal_gpio_write(&gpio_i2s_sck, false);
            teko_delay_us(22);
        }
    }
}

} // namespace

extern "C" {

bool teko_hal_sai_init(void) {
    sim_rcc_kernel_select(SimRccKernelSai1, SimRccKernelSourcePll1P);
    teko_hal_bus_enable(TekoHalBusSAI1);
    teko_hal_sai_init_pins(TekoHalSaiPinDriverPeripheral);
    // The driver object is allocated once and kept, so a retry after a failed init reuses it.
    if(!sai.ns4168) sai.ns4168 = ns4168_alloc(&gpio_audio_en);
    ns4168_init(sai.ns4168);

    if(!teko_hal_sai_disable()) {
        TEKO_LOG_E(TAG, "teko_hal_sai_disable failed");
        return false;
    }

    const uint32_t kernel_hz = sim_rcc_pll1_output_hz('p');
    const uint64_t tenths = uint64_t(kernel_hz) * 10 / kReferenceHz;
    uint32_t mckdiv = uint32_t(tenths / 10);
    // The quotient is kept in tenths and rounds up only from .9: a 21,450,240 Hz kernel clock
    // gives 19 tenths and a divider of 2, while 18 tenths gives 1.
    if(tenths % 10 == 9) mckdiv++;
    teko_check(mckdiv > 0 && mckdiv <= 63, "SAI divider out of range");
    // Held in tenths of a hertz: an 11,289,600 Hz kernel clock with divider 1 gives 441000, an
    // error of 0%.
    const unsigned long real_freq = (unsigned long)(uint64_t(kernel_hz) * 10 / (uint64_t(mckdiv) * 256));
    TEKO_LOG_I(TAG, "mckdiv: %lu, real_freq: %lu", (unsigned long)mckdiv, real_freq);
    const double error = (double(real_freq) / 10.0 - kWantedHz) * 100.0 / kWantedHz;
    TEKO_LOG_I(TAG, "error: %.2f%%", error);

    SimSaiConfig config = {};
    config.master_transmitter = true;
    config.protocol = 0;
    config.data_bits = 16;
    config.frame_length = 32;
    config.fs_active_length = 16;
    config.fs_channel = true;
    config.fs_before_first_bit = true;
    config.slot_count = 2;
    config.slot_mask = 0x3;
    config.slot_bits = 16;
    // One sample from memory fills both slots, so the buffer holds one half-word per frame.
    config.mono = true;
    config.falling_edge = true;
    config.mckdiv = mckdiv;
    sim_sai_set_config(&config);

    teko_hal_sai_init_dma();
    sim_sai_set_dma_enabled(true);
    TEKO_LOG_I(TAG, "teko_hal_sai_init done");
    return true;
}

void teko_hal_sai_set_buffer(const int16_t* buffer, uint32_t buffer_depth) {
    teko_check(buffer);
    teko_check(buffer_depth > 0 && buffer_depth * 2 <= 65535);
    sai.dma_data_ptr = buffer;
    sai.dma_data_size = buffer_depth * 2;
    // While a stream runs, the new buffer is just stored and takes effect at the next start.
    if(channel_idle()) configure_dma();
}

void teko_hal_sai_set_callback(TekoHalSaiCallback callback, void* context) {
    TEKO_CRITICAL_ENTER();
    sai.callback = callback;
    sai.callback_context = context;
    TEKO_CRITICAL_EXIT();
}

void teko_hal_sai_start(void) {
    TEKO_CRITICAL_ENTER();
    // The DMA is started first so that samples are ready when the SAI begins to clock; stop goes
    // the other way round.
    teko_hal_sai_start_dma();
    if(!teko_hal_sai_enable()) teko_crash("SAI enable failed");
    TEKO_CRITICAL_EXIT();
}

void teko_hal_sai_stop(void) {
    TEKO_CRITICAL_ENTER();
    if(!teko_hal_sai_disable()) teko_crash("SAI disable failed");
    if(!teko_hal_sai_stop_dma()) teko_crash("SAI DMA stop failed");
    TEKO_CRITICAL_EXIT();
}

void teko_hal_sai_enable_amplifier(void) {
    teko_check(sai.ns4168);
    TEKO_CRITICAL_ENTER();
    ns4168_power_on(sai.ns4168, Ns4168Hpf_65Hz);
    teko_hal_sai_init_pins(TekoHalSaiPinDriverManual);
    clock_by_hand();
    teko_hal_sai_init_pins(TekoHalSaiPinDriverPeripheral);
    TEKO_CRITICAL_EXIT();
}

void teko_hal_sai_disable_amplifier(void) {
    teko_check(sai.ns4168);
    TEKO_CRITICAL_ENTER();
    ns4168_power_off(sai.ns4168);
    TEKO_CRITICAL_EXIT();
}

} // extern "C"
