/*
 * Implements the serial port layer on top of simulated USART and GPDMA models, working at register
 * level. Initialization allocates one state record per port and stores it in g_serial, where later
 * calls look it up, so a port must be initialized before it is configured or used. Changes to
 * frame format, baud rate or flow control switch a running port off, write the registers and
 * switch it back on. Data moves by polling, by receive interrupt or, once channels are allocated,
 * by DMA; the two interrupt handlers turn hardware flags into events for the callbacks kept in the
 * record.
 */
#include "teko_hal_serial.h"

#include "teko_hal_bus.h"
#include "teko_hal_cpu.h"
#include "teko_hal_dma.h"
#include "teko_hal_resources_pins.h"

#include <core/check.h>
#include <core/critical.h>
#include <core/kernel.h>
#include <core/thread.h>

#include <sim_cpu.h>
#include <sim_gpdma.h>
#include <sim_usart.h>

#include <cstdlib>

namespace {

// Given to the USART model in teko_hal_serial_init and used again for the divider arithmetic, so
// both sides must work from this one value.
constexpr uint32_t kKernelClockHz = 160000000u;
// With 16 samples per bit the fastest rate is 160 MHz / 16 = 10 Mbaud; anything above needs 8
// samples per bit.
constexpr uint32_t kOversampling8Above = 10000000u;
// At 10 baud the largest prescaler gives 160000000 / 256 / 10 = 62500, which still fits a 16-bit
// divider; 9 baud would need 69444.
constexpr uint32_t kBaudMin = 10u;
// The limit of 8 samples per bit: 160 MHz / 8.
constexpr uint32_t kBaudMax = 20000000u;
// Indexed by the code written to the PRESC register, so the order of the entries matters: code 3
// divides by 6, code 11 by 256.
constexpr uint32_t kPrescalers[12] = {1, 2, 4, 6, 8, 10, 12, 16, 32, 64, 128, 256};
constexpr uint32_t kFifoThresholdEighth = 0; // both FIFO thresholds at one eighth

// State of one initialized port. The handle pointer is kept and passed to callbacks, so the
// caller's handle has to outlive the port's use. The two channel numbers mean something only while
// dma is true.
struct TekoHalSerial {
    TekoHalSerialHandle* handle;
    SimUsart* periph_ptr;
    TekoHalSerialRxCallback rx_callback;
    void* rx_callback_context;
    TekoHalSerialTxCallback tx_callback;
    void* tx_callback_context;
    uint32_t dma_rx_channel;
    uint32_t dma_tx_channel;
    bool dma;
};

// A null entry means the port is not initialized. The records are owned here: teko_hal_serial_init
// allocates them and teko_hal_serial_deinit frees them.
TekoHalSerial* g_serial[TekoHalSerialIdMax];

// Indexed by TekoHalSerialId, in the same order as teko_hal_serial_resources.
const TekoHalBus kBus[TekoHalSerialIdMax] = {TekoHalBusUSART1, TekoHalBusUSART2, TekoHalBusUSART3,
                                             TekoHalBusUART4,  TekoHalBusUART5,  TekoHalBusUSART6};

// Common entry check: turns a handle into its live record and fails on a null handle, an id out of
// range or a port that was not initialized. Some callers use it for these checks alone and ignore
// the result.
TekoHalSerial* serial_of(TekoHalSerialHandle* handle) {
    teko_check(handle, "Serial: handle is NULL");
    teko_check(handle->id < TekoHalSerialIdMax);
    TekoHalSerial* serial = g_serial[handle->id];
    teko_check(serial, "Serial: handle is not initialized");
    return serial;
}

// Translates the request numbers held in teko_hal_serial_resources into the model's enumerators.
// Numbers without a case, such as 28 to 33 of the USART3, UART4 and UART5 rows, become
// SimGpdmaRequestNone.
SimGpdmaRequest sim_request(uint32_t request) {
    switch(request) {
    case 24:
        return SimGpdmaRequestUsart1Rx;
    case 25:
        return SimGpdmaRequestUsart1Tx;
    case 26:
        return SimGpdmaRequestUsart2Rx;
    case 27:
        return SimGpdmaRequestUsart2Tx;
    case 121:
        return SimGpdmaRequestUsart6Rx;
    case 122:
        return SimGpdmaRequestUsart6Tx;
    default:
        return SimGpdmaRequestNone;
    }
}

// May return null, since some ports have no pin for a given role; callers have to test the result.
const GpioPin* pin_of(TekoHalSerialId id, TekoHalSerialPin pin) {
    return teko_hal_serial_resources[id].pins[pin];
}

// A busy wait on the port reads the cycle counter, so the clock (and the wire) moves meanwhile.
void spin() {
    (void)teko_hal_cpu_get_cycle_count();
}

constexpr uint32_t kTxFifoDepth = 8;

// How long a wait for room on the line jumps at once in virtual time: `characters` at the port's rate, or 0 in
// real time (the wait then spins on the counter). A jump replaces a quantum per read of the counter, a few
// dozen model calls for every byte of the console, and the wire keeps its pace while the FIFO holds the rest.
uint64_t line_wait_ns(SimUsart* u, uint32_t characters) {
    if(sim_clock_get_mode() != SimClockModeVirtual) return 0;
    const uint32_t baud = sim_usart_get_baud(u);
    // Counts ten bits per character: start, eight data, stop. Four characters at 115200 baud give
    // 40000000000 / 115200 = 347222 ns. The cast comes first because the product does not fit 32
    // bits. A rate of zero returns 0, which avoids the division and leaves the caller spinning.
    return baud == 0 ? 0 : uint64_t(characters) * 10u * 1000000000u / baud;
}

void wait_for_line(uint64_t wait_ns) {
    if(wait_ns != 0) sim_clock_advance_ns(wait_ns);
    spin();
}

bool is_enabled(TekoHalSerial* serial) {
    return sim_usart_read_cr1(serial->periph_ptr) & SIM_USART_CR1_UE;
}

// Register updates that interrupts also make go through one read-modify-write in a critical section.
void modify(SimUsart* usart, uint32_t (*read)(const SimUsart*), void (*write)(SimUsart*, uint32_t), uint32_t set,
            uint32_t clear) {
    // Callers such as dma_start are already inside a critical section when they get here, so these
    // sections have to nest.
    TEKO_CRITICAL_ENTER();
    // Bits are cleared before others are set, so a bit present in both masks ends up set. That
    // lets a caller pass a whole field as clear and its new value as set.
    write(usart, (read(usart) & ~clear) | set);
    TEKO_CRITICAL_EXIT();
}

void modify_cr1(SimUsart* u, uint32_t set, uint32_t clear) {
    modify(u, sim_usart_read_cr1, sim_usart_write_cr1, set, clear);
}
void modify_cr2(SimUsart* u, uint32_t set, uint32_t clear) {
    modify(u, sim_usart_read_cr2, sim_usart_write_cr2, set, clear);
}
void modify_cr3(SimUsart* u, uint32_t set, uint32_t clear) {
    modify(u, sim_usart_read_cr3, sim_usart_write_cr3, set, clear);
}

// Spins until the transmitter and receiver acknowledge flags match what CR1 asks for. Switching
// on, it expects a flag just for the sides that are enabled, so a receive-only port does not wait
// for TEACK. Switching off, it expects both to drop. There is no timeout.
void wait_ack(TekoHalSerial* serial, bool on) {
    uint32_t cr1 = sim_usart_read_cr1(serial->periph_ptr);
    uint32_t want = 0;
    if(on && (cr1 & SIM_USART_CR1_TE)) want |= SIM_USART_ISR_TEACK;
    if(on && (cr1 & SIM_USART_CR1_RE)) want |= SIM_USART_ISR_REACK;
    const uint32_t mask = SIM_USART_ISR_TEACK | SIM_USART_ISR_REACK;
    while((sim_usart_read_isr(serial->periph_ptr) & mask) != want) spin();
}

// Returns only after both acknowledge flags have dropped, so registers written next see a stopped
// port.
void suspend(TekoHalSerial* serial) {
    modify_cr1(serial->periph_ptr, 0, SIM_USART_CR1_UE);
    wait_ack(serial, false);
}

// TE and RE must already be set as wanted, because wait_ack derives the flags to wait for from
// them.
void resume(TekoHalSerial* serial) {
    modify_cr1(serial->periph_ptr, SIM_USART_CR1_UE, 0);
    wait_ack(serial, true);
}

// Routes the pins and enables the matching halves of the port. A direction is a bit mask, so the
// four valid values are none, one side or both. The pin of an unused side is parked in analog
// mode.
void set_transfer_direction(TekoHalSerial* serial, TekoHalSerialDirection direction) {
    teko_check(unsigned(direction) < 4, "Serial: Invalid transfer direction");
    TekoHalSerialId id = serial->handle->id;
    GpioAltFn af = teko_hal_serial_resources[id].alt_fn;
    const GpioPin* tx = pin_of(id, TekoHalSerialPinTx);
    const GpioPin* rx = pin_of(id, TekoHalSerialPinRx);
    // Both pins are required even for a single direction, so a port whose table row has null pins
    // cannot pass here.
    teko_check(tx && rx);
    if(direction & TekoHalSerialDirectionTx) {
        teko_hal_gpio_init_ex(tx, GpioModeAltFunctionPushPull, GpioPullNo, GpioSpeedHigh, af);
    } else {
        teko_hal_gpio_init_simple(tx, GpioModeAnalog);
    }
    if(direction & TekoHalSerialDirectionRx) {
        // The pull-up holds an unconnected line at its idle high level; a floating input could
        // look like a start bit.
        teko_hal_gpio_init_ex(rx, GpioModeAltFunctionPushPull, GpioPullUp, GpioSpeedHigh, af);
    } else {
        teko_hal_gpio_init_simple(rx, GpioModeAnalog);
    }
    uint32_t set = 0;
    if(direction & TekoHalSerialDirectionTx) set |= SIM_USART_CR1_TE;
    if(direction & TekoHalSerialDirectionRx) set |= SIM_USART_CR1_RE;
    // Only the direction bits missing from set are cleared: receive-only sets RE and clears TE,
    // leaving the rest of CR1 alone.
    modify_cr1(serial->periph_ptr, set, (SIM_USART_CR1_TE | SIM_USART_CR1_RE) & ~set);
}

void set_config(TekoHalSerial* serial, TekoHalSerialConfigDataBits data_bits, TekoHalSerialConfigParity parity,
                TekoHalSerialConfigStopBits stop_bits) {
    teko_check(data_bits <= TekoHalSerialConfigDataBits9, "Serial: Invalid data bits");
    teko_check(parity <= TekoHalSerialConfigParityOdd, "Serial: Invalid parity");
    teko_check(stop_bits <= TekoHalSerialConfigStopBits_2, "Serial: Invalid stop bits");
    // The frame format may only change while the port is off. During teko_hal_serial_init it is
    // still off, so neither suspend nor resume happens then.
    bool running = is_enabled(serial);
    if(running) suspend(serial);
    // M1:M0 = 10 for 7 bits, 00 for 8, 01 for 9; the word length includes the parity bit.
    uint32_t word = data_bits == TekoHalSerialConfigDataBits7   ? SIM_USART_CR1_M1
                    : data_bits == TekoHalSerialConfigDataBits9 ? SIM_USART_CR1_M0
                                                                : 0;
    // PCE turns parity on and PS selects odd. PEIE goes with them so that parity errors raise an
    // interrupt; without parity all three end up cleared by the mask below.
    uint32_t par = parity == TekoHalSerialConfigParityNone ? 0
                   : parity == TekoHalSerialConfigParityEven
                       ? SIM_USART_CR1_PCE | SIM_USART_CR1_PEIE
                       : SIM_USART_CR1_PCE | SIM_USART_CR1_PS | SIM_USART_CR1_PEIE;
    modify_cr1(serial->periph_ptr, word | par,
               SIM_USART_CR1_M0 | SIM_USART_CR1_M1 | SIM_USART_CR1_PCE | SIM_USART_CR1_PS | SIM_USART_CR1_PEIE);
    // STOP field: 00 one bit, 01 half, 10 two, 11 one and a half.
    static constexpr uint32_t kStopField[] = {1, 0, 3, 2};
    // The table is indexed by the enum value, whose order differs from the register's codes: index
    // 0 gives code 1, a half bit, and index 3 gives code 2, two bits.
    modify_cr2(serial->periph_ptr, kStopField[stop_bits] << SIM_USART_CR2_STOP_SHIFT, SIM_USART_CR2_STOP_MASK);
    if(running) resume(serial);
}

bool deadline_passed(uint32_t start, uint32_t timeout_ms) {
    if(timeout_ms == TekoWaitForever) return false;
    // With 32-bit ticks the unsigned difference stays right across a counter wrap: start
    // 0xFFFFFFF0 and now 0x10 give 32 elapsed ticks.
    return teko_get_tick() - start >= teko_ms_to_ticks(timeout_ms);
}

// Drops only the enable bit, so the channel's interrupt enable stays as it was.
void dma_stop_channel(uint32_t channel) {
    sim_gpdma_set_control(channel, sim_gpdma_get_control(channel) & ~SIM_GPDMA_CCR_EN);
}

// Sets what stays the same for every transfer on the channel: request, direction, and which
// address advances. The memory side increments while the peripheral side stays on the data
// register.
void dma_configure(TekoHalSerial* serial, uint32_t channel, bool tx) {
    const TekoHalSerialResources& res = teko_hal_serial_resources[serial->handle->id];
    SimGpdmaConfig config{};
    config.request = sim_request(tx ? res.dma_request_tx : res.dma_request_rx);
    config.direction = tx ? SimGpdmaDirectionMemoryToPeripheral : SimGpdmaDirectionPeripheralToMemory;
    config.source_increment = tx;
    config.destination_increment = !tx;
    // No block yet; dma_start fills in the buffer address and length for each transfer.
    config.block_bytes = 0;
    sim_gpdma_configure(channel, &config);
    // Both channels of a port get the same handler and context, so the handler has to look at both
    // to find which one finished.
    teko_hal_interrupt_set_isr(TekoHalInterruptId(teko_hal_dma_get_gpdma_interrupt_id(channel)),
                               teko_hal_serial_dma_irq_callback, serial->handle);
    sim_gpdma_set_control(channel, SIM_GPDMA_CCR_TCIE);
}

// Resets the channel and starts one block over `buffer`.
void dma_start(TekoHalSerial* serial, uint32_t channel, bool tx, const uint8_t* buffer, size_t size) {
    // The block length is limited to 16 bits, so longer buffers must be split by the caller.
    teko_check(buffer && size > 0 && size <= 0xFFFF);
    uint32_t request_bit = tx ? SIM_USART_CR3_DMAT : SIM_USART_CR3_DMAR;
    TEKO_CRITICAL_ENTER();
    // The port's request is switched off first and back on last, so it cannot ask for data while
    // the channel is being reset and reloaded.
    modify_cr3(serial->periph_ptr, 0, request_bit);
    sim_gpdma_set_control(channel, SIM_GPDMA_CCR_RESET);
    SimGpdmaConfig config;
    // Reads back the settings made by dma_configure and replaces just the length and the memory
    // address, so this relies on them surviving the channel reset.
    sim_gpdma_get_config(channel, &config);
    config.block_bytes = uint32_t(size);
    if(tx) {
        config.source = buffer;
    } else {
        config.destination = const_cast<uint8_t*>(buffer);
    }
    sim_gpdma_configure(channel, &config);
    // The control word is written whole, so the completion interrupt has to be enabled again
    // together with the channel.
    sim_gpdma_set_control(channel, SIM_GPDMA_CCR_TCIE | SIM_GPDMA_CCR_EN);
    modify_cr3(serial->periph_ptr, request_bit, 0);
    TEKO_CRITICAL_EXIT();
}

} // namespace

extern "C" {

// One row per TekoHalSerialId: model, alternate function, pins in the order TX, RX, RTS, CTS,
// interrupt, then the DMA request for TX followed by the one for RX. A null pin means that role is
// not available on the port.
const TekoHalSerialResources teko_hal_serial_resources[TekoHalSerialIdMax] = {
    {&sim_usart1,
     GpioAltFn7USART1,
     {&gpio_usart1_tx, &gpio_usart1_rx, &gpio_usart1_rts, &gpio_usart1_cts},
     TekoHalInterruptIdUsart1,
     25,
     24},
    {&sim_usart2,
     GpioAltFn7USART2,
     {&gpio_usart2_tx, &gpio_usart2_rx, nullptr, nullptr},
     TekoHalInterruptIdUsart2,
     27,
     26},
    {&sim_usart3, GpioAltFn7USART3, {nullptr, nullptr, nullptr, nullptr}, TekoHalInterruptIdUsart3, 29, 28},
    {&sim_uart4, GpioAltFn8UART4, {nullptr, nullptr, nullptr, nullptr}, TekoHalInterruptIdUart4, 31, 30},
    {&sim_uart5, GpioAltFn8UART5, {nullptr, nullptr, nullptr, nullptr}, TekoHalInterruptIdUart5, 33, 32},
    {&sim_usart6,
     GpioAltFn7USART6,
     {&gpio_log_usart_tx, &gpio_log_usart_rx, nullptr, nullptr},
     TekoHalInterruptIdUsart6,
     122,
     121},
};

// Brings a port up as 8 data bits, no parity, one stop bit, both directions, no flow control. The
// port must not be initialized already. Everything is set while it is disabled, and a single
// resume near the end starts it.
void teko_hal_serial_init(TekoHalSerialHandle* handle, uint32_t baud_rate) {
    teko_check(handle, "Serial: handle is NULL");
    teko_check(handle->id < TekoHalSerialIdMax, "Invalid serial id");
    teko_check(!g_serial[handle->id]);
    // Zeroed memory gives the right starting state: no callbacks and dma false.
    auto* serial = static_cast<TekoHalSerial*>(calloc(1, sizeof(TekoHalSerial)));
    serial->handle = handle;
    serial->periph_ptr = teko_hal_serial_resources[handle->id].periph;
    // Registered before the setup below, because the public setters called there find the record
    // through serial_of.
    g_serial[handle->id] = serial;
    sim_usart_set_kernel_clock_hz(serial->periph_ptr, kKernelClockHz);
    teko_hal_bus_enable(kBus[handle->id]);
    SimUsart* u = serial->periph_ptr;
    // Clearing CR1 also clears UE, so the setters that follow find the port off and write without
    // stopping it.
    sim_usart_write_cr1(u, 0);
    sim_usart_write_cr2(u, 0);
    sim_usart_write_cr3(u, (kFifoThresholdEighth << SIM_USART_CR3_TXFTCFG_SHIFT) |
                               (kFifoThresholdEighth << SIM_USART_CR3_RXFTCFG_SHIFT));
    set_transfer_direction(serial, TekoHalSerialDirectionTxRx);
    set_config(serial, TekoHalSerialConfigDataBits8, TekoHalSerialConfigParityNone, TekoHalSerialConfigStopBits_1);
    teko_hal_serial_set_baud_rate(handle, baud_rate);
    teko_hal_serial_set_hw_flow_control(handle, TekoHalSerialHwFlowControlNone);
    modify_cr1(u, SIM_USART_CR1_FIFOEN, 0);
    resume(serial);
    // Runs after resume, so reception starts from empty FIFOs.
    teko_hal_serial_clear(handle, TekoHalSerialDirectionTxRx);
}

// Undoes teko_hal_serial_init and also gives back DMA channels still held. Calling it for a port
// that is not initialized does nothing.
void teko_hal_serial_deinit(TekoHalSerialHandle* handle) {
    teko_check(handle, "Serial: handle is NULL");
    teko_check(handle->id < TekoHalSerialIdMax, "Invalid serial id");
    TekoHalSerial* serial = g_serial[handle->id];
    if(!serial) return;
    if(serial->dma) {
        dma_stop_channel(serial->dma_tx_channel);
        dma_stop_channel(serial->dma_rx_channel);
        teko_hal_dma_free_gpdma_channel(serial->dma_tx_channel);
        teko_hal_dma_free_gpdma_channel(serial->dma_rx_channel);
    }
    // Has to run while the record is still registered and the bus still enabled, as it looks up
    // the one and writes registers behind the other.
    teko_hal_serial_async_rx_stop(handle);
    sim_usart_write_cr3(serial->periph_ptr, 0);
    sim_usart_write_cr1(serial->periph_ptr, 0);
    for(const GpioPin* pin : teko_hal_serial_resources[handle->id].pins) {
        if(pin) teko_hal_gpio_init_simple(pin, GpioModeAnalog);
    }
    teko_hal_bus_disable(kBus[handle->id]);
    g_serial[handle->id] = nullptr;
    free(serial);
}

void teko_hal_serial_suspend(TekoHalSerialHandle* handle) {
    suspend(serial_of(handle));
}

void teko_hal_serial_resume(TekoHalSerialHandle* handle) {
    resume(serial_of(handle));
}

bool teko_hal_serial_is_baud_rate_supported(TekoHalSerialHandle* handle, uint32_t baud_rate) {
    serial_of(handle);
    return baud_rate >= kBaudMin && baud_rate <= kBaudMax;
}

// Derives oversampling, prescaler and divider from the fixed kernel clock, then writes them with
// the port off. For 115200 baud it keeps 16x sampling and prescaler 1, and the divider is
// (160000000 + 57600) / 115200 = 1389. A rate outside the supported range fails the check.
void teko_hal_serial_set_baud_rate(TekoHalSerialHandle* handle, uint32_t baud_rate) {
    TekoHalSerial* serial = serial_of(handle);
    teko_check(teko_hal_serial_is_baud_rate_supported(handle, baud_rate));
    bool over8 = baud_rate > kOversampling8Above;
    // Tells how far the undivided divider overflows 16 bits; 0 means no prescaler is needed. The
    // shift is one less for 8x sampling because that divider is computed from twice the clock.
    uint32_t ratio = (kKernelClockHz / baud_rate) >> (over8 ? 15 : 16);
    uint32_t presc = 0;
    if(ratio > 0) {
        // Picks a prescaler above the ratio so that the divider fits. At 1200 baud, 160000000 /
        // 1200 = 133333 gives ratio 2, code 2 divides by 4, and the divider becomes 33333.
        presc = ratio == 1    ? 1
                : ratio < 4   ? 2
                : ratio < 6   ? 3
                : ratio < 8   ? 4
                : ratio < 10  ? 5
                : ratio < 12  ? 6
                : ratio < 16  ? 7
                : ratio < 32  ? 8
                : ratio < 64  ? 9
                : ratio < 128 ? 10
                              : 11;
    }
    uint32_t clock = kKernelClockHz / kPrescalers[presc];
    uint32_t brr;
    if(over8) {
        // Adding half the baud rate before dividing rounds to the nearest divider instead of down.
        uint32_t div = (2 * clock + baud_rate / 2) / baud_rate;
        // With 8x sampling the low four bits are stored shifted right by one, with bit 3 left
        // zero. At 16 Mbaud div is 20 (0x14), stored as 0x12.
        brr = (div & 0xFFF0u) | ((div & 0xFu) >> 1);
    } else {
        brr = (clock + baud_rate / 2) / baud_rate;
    }
    bool running = is_enabled(serial);
    if(running) suspend(serial);
    modify_cr1(serial->periph_ptr, over8 ? SIM_USART_CR1_OVER8 : 0, over8 ? 0 : SIM_USART_CR1_OVER8);
    sim_usart_write_presc(serial->periph_ptr, presc);
    sim_usart_write_brr(serial->periph_ptr, brr);
    if(running) resume(serial);
}

// Computes the rate from the registers, so it returns what the divider really yields, not the
// value requested: after asking for 115200 it gives 160000000 / 1389 = 115190. A divider of zero
// returns 0.
uint32_t teko_hal_serial_get_baud_rate(TekoHalSerialHandle* handle) {
    TekoHalSerial* serial = serial_of(handle);
    uint32_t presc = sim_usart_read_presc(serial->periph_ptr);
    // Codes above 11 are read as the largest prescaler, which also keeps the index inside the
    // table.
    uint32_t clock = kKernelClockHz / kPrescalers[presc < 12 ? presc : 11];
    uint32_t brr = sim_usart_read_brr(serial->periph_ptr);
    if(sim_usart_read_cr1(serial->periph_ptr) & SIM_USART_CR1_OVER8) {
        // Reverses the 8x packing: 0x12 becomes 0x14, and 320000000 / 20 gives 16 Mbaud.
        uint32_t div = (brr & 0xFFF0u) | ((brr & 0x7u) << 1);
        return div ? (2 * clock) / div : 0;
    }
    return brr ? clock / brr : 0;
}

// Starts a rate measurement on the incoming line and polls for its result, yielding to other
// threads in between. Returns true once the hardware reports a lock, false on a detection error or
// timeout.
bool teko_hal_serial_set_auto_baud_rate(TekoHalSerialHandle* handle, TekoHalSerialAutoBaudRateMode mode,
                                        uint32_t timeout_ms) {
    TekoHalSerial* serial = serial_of(handle);
    teko_check(mode <= TekoHalSerialAutoBaudRateMode0x55Frame);
    SimUsart* u = serial->periph_ptr;
    bool running = is_enabled(serial);
    if(running) suspend(serial);
    modify_cr2(u, SIM_USART_CR2_ABREN | (uint32_t(mode) << SIM_USART_CR2_ABRMOD_SHIFT), SIM_USART_CR2_ABRMOD_MASK);
    sim_usart_write_rqr(u, SIM_USART_RQR_ABRRQ);
    // Resumes even if the port was off before, since the measurement needs a running receiver; the
    // port stays enabled afterwards.
    resume(serial);
    uint32_t start = teko_get_tick();
    bool locked = false;
    while(true) {
        uint32_t isr = sim_usart_read_isr(u);
        // The error flag is tested first, so a measurement that ends with both flags set counts as
        // failed.
        if(isr & SIM_USART_ISR_ABRE) break;
        if(isr & SIM_USART_ISR_ABRF) {
            locked = true;
            break;
        }
        if(deadline_passed(start, timeout_ms)) break;
        teko_thread_yield();
    }
    return locked;
}

void teko_hal_serial_set_hw_flow_control(TekoHalSerialHandle* handle, TekoHalSerialHwFlowControl control) {
    TekoHalSerial* serial = serial_of(handle);
    teko_check(control <= TekoHalSerialHwFlowControlRtsCts);
    TekoHalSerialId id = handle->id;
    const GpioPin* rts = pin_of(id, TekoHalSerialPinRts);
    const GpioPin* cts = pin_of(id, TekoHalSerialPinCts);
    // Ports lacking either pin ignore the request silently and leave CR3 unchanged.
    if(!rts || !cts) return;
    GpioAltFn af = teko_hal_serial_resources[id].alt_fn;
    bool rts_on = control == TekoHalSerialHwFlowControlRts || control == TekoHalSerialHwFlowControlRtsCts;
    bool cts_on = control == TekoHalSerialHwFlowControlCts || control == TekoHalSerialHwFlowControlRtsCts;
    if(rts_on) {
        teko_hal_gpio_init_ex(rts, GpioModeAltFunctionPushPull, GpioPullNo, GpioSpeedHigh, af);
    } else {
        teko_hal_gpio_init_simple(rts, GpioModeAnalog);
    }
    if(control == TekoHalSerialHwFlowControlRtsCts) {
        teko_hal_gpio_init_ex(cts, GpioModeAltFunctionPushPull, GpioPullUp, GpioSpeedHigh, af);
    } else if(control == TekoHalSerialHwFlowControlCts) {
        teko_hal_gpio_init(cts, GpioModeInput, GpioPullUp, GpioSpeedHigh);
    } else {
        teko_hal_gpio_init_simple(cts, GpioModeAnalog);
    }
    bool running = is_enabled(serial);
    if(running) suspend(serial);
    uint32_t set = (rts_on ? SIM_USART_CR3_RTSE : 0) | (cts_on ? SIM_USART_CR3_CTSE : 0);
    modify_cr3(serial->periph_ptr, set, (SIM_USART_CR3_RTSE | SIM_USART_CR3_CTSE) & ~set);
    if(running) resume(serial);
}

// Blocks until every byte is in the transmitter or the time runs out, and returns the number
// accepted, which may be less than size. The timeout covers the whole call, not each byte.
size_t teko_hal_serial_tx(TekoHalSerialHandle* handle, const uint8_t* buffer, size_t size, uint32_t timeout_ms) {
    TekoHalSerial* serial = serial_of(handle);
    teko_check(buffer && size > 0);
    uint32_t start = teko_get_tick();
    size_t written = 0;
    // A full FIFO is waited on for half its depth at once: the other half keeps the line busy meanwhile.
    const bool fifo = sim_usart_read_cr1(serial->periph_ptr) & SIM_USART_CR1_FIFOEN;
    const uint64_t wait_ns = line_wait_ns(serial->periph_ptr, fifo ? kTxFifoDepth / 2 : 1);
    while(written < size) {
        if(sim_usart_read_isr(serial->periph_ptr) & SIM_USART_ISR_TXE) {
            // The deadline is looked at only when there is no room, so bytes that fit at once are
            // accepted even if the time is already up.
            sim_usart_write_tdr(serial->periph_ptr, buffer[written++]);
        } else if(deadline_passed(start, timeout_ms)) {
            break;
        } else {
            wait_for_line(wait_ns);
        }
    }
    return written;
}

bool teko_hal_serial_tx_wait_complete(TekoHalSerialHandle* handle, uint32_t timeout_ms) {
    TekoHalSerial* serial = serial_of(handle);
    uint32_t start = teko_get_tick();
    // Polls one character time apart, so in virtual time the return comes soon after the FIFO
    // drains.
    const uint64_t wait_ns = line_wait_ns(serial->periph_ptr, 1);
    while(!(sim_usart_read_isr(serial->periph_ptr) & SIM_USART_ISR_TXFE)) {
        if(deadline_passed(start, timeout_ms)) return false;
        wait_for_line(wait_ns);
    }
    return true;
}

bool teko_hal_serial_rx_available(TekoHalSerialHandle* handle) {
    return sim_usart_read_isr(serial_of(handle)->periph_ptr) & SIM_USART_ISR_RXNE;
}

uint8_t teko_hal_serial_rx(TekoHalSerialHandle* handle) {
    return sim_usart_read_rdr(serial_of(handle)->periph_ptr);
}

void teko_hal_serial_set_rx_callback(TekoHalSerialHandle* handle, TekoHalSerialRxCallback callback, void* context) {
    TekoHalSerial* serial = serial_of(handle);
    // Function and context change together; an interrupt between the two stores would call the new
    // function with the old context.
    TEKO_CRITICAL_ENTER();
    serial->rx_callback = callback;
    serial->rx_callback_context = context;
    TEKO_CRITICAL_EXIT();
}

void teko_hal_serial_set_tx_callback(TekoHalSerialHandle* handle, TekoHalSerialTxCallback callback, void* context) {
    TekoHalSerial* serial = serial_of(handle);
    TEKO_CRITICAL_ENTER();
    serial->tx_callback = callback;
    serial->tx_callback_context = context;
    TEKO_CRITICAL_EXIT();
}

void teko_hal_serial_async_rx_start(TekoHalSerialHandle* handle, bool report_errors) {
    TekoHalSerial* serial = serial_of(handle);
    TEKO_CRITICAL_ENTER();
    // The handler is installed before RXNEIE is set, so the first receive interrupt already finds
    // it.
    teko_hal_interrupt_set_isr(teko_hal_serial_resources[handle->id].interrupt_id, teko_hal_serial_irq_callback,
                               handle);
    modify_cr1(serial->periph_ptr, SIM_USART_CR1_RXNEIE, 0);
    if(report_errors) modify_cr3(serial->periph_ptr, SIM_USART_CR3_EIE, 0);
    TEKO_CRITICAL_EXIT();
}

void teko_hal_serial_async_rx_stop(TekoHalSerialHandle* handle) {
    TekoHalSerial* serial = serial_of(handle);
    TEKO_CRITICAL_ENTER();
    // Remembered before the bit is cleared: the handler is detached only if reception was armed,
    // so a stop without a start leaves the interrupt entry alone.
    bool armed = sim_usart_read_cr1(serial->periph_ptr) & SIM_USART_CR1_RXNEIE;
    modify_cr1(serial->periph_ptr, 0, SIM_USART_CR1_RXNEIE);
    modify_cr3(serial->periph_ptr, 0, SIM_USART_CR3_EIE);
    if(armed) teko_hal_interrupt_set_isr(teko_hal_serial_resources[handle->id].interrupt_id, nullptr, nullptr);
    TEKO_CRITICAL_EXIT();
}

void teko_hal_serial_dma_init(TekoHalSerialHandle* handle) {
    TekoHalSerial* serial = serial_of(handle);
    teko_check(!serial->dma);
    // The allocation happens inside the check's argument, so teko_check must evaluate it in every
    // build.
    teko_check(teko_hal_dma_allocate_gpdma_channel(&serial->dma_tx_channel));
    teko_check(teko_hal_dma_allocate_gpdma_channel(&serial->dma_rx_channel));
    dma_configure(serial, serial->dma_tx_channel, true);
    dma_configure(serial, serial->dma_rx_channel, false);
    serial->dma = true;
}

void teko_hal_serial_dma_deinit(TekoHalSerialHandle* handle) {
    TekoHalSerial* serial = serial_of(handle);
    teko_check(serial->dma);
    TEKO_CRITICAL_ENTER();
    // Both requests are turned off before the channels go back to the allocator, where another
    // user may pick them up.
    modify_cr3(serial->periph_ptr, 0, SIM_USART_CR3_DMAT | SIM_USART_CR3_DMAR);
    teko_hal_dma_free_gpdma_channel(serial->dma_tx_channel);
    teko_hal_dma_free_gpdma_channel(serial->dma_rx_channel);
    serial->dma = false;
    TEKO_CRITICAL_EXIT();
}

// Returns as soon as the transfer is started. The buffer must stay valid and unchanged until the
// TX callback reports completion.
void teko_hal_serial_dma_tx(TekoHalSerialHandle* handle, const uint8_t* buffer, size_t size) {
    TekoHalSerial* serial = serial_of(handle);
    teko_check(serial->dma);
    dma_start(serial, serial->dma_tx_channel, true, buffer, size);
}

// The hardware fills the buffer after this returns; the RX callback is called once, when all size
// bytes have arrived.
void teko_hal_serial_dma_rx_start(TekoHalSerialHandle* handle, uint8_t* buffer, size_t size) {
    TekoHalSerial* serial = serial_of(handle);
    teko_check(serial->dma);
    dma_start(serial, serial->dma_rx_channel, false, buffer, size);
}

void teko_hal_serial_clear(TekoHalSerialHandle* handle, TekoHalSerialDirection direction) {
    TekoHalSerial* serial = serial_of(handle);
    SimUsart* u = serial->periph_ptr;
    if(direction & TekoHalSerialDirectionTx) {
        sim_usart_write_rqr(u, SIM_USART_RQR_TXFRQ);
        while(!(sim_usart_read_isr(u) & SIM_USART_ISR_TXFE)) spin();
    }
    if(direction & TekoHalSerialDirectionRx) {
        // A character may arrive between the flush and the status read, so the flush repeats until
        // RXNE reads clear.
        do {
            sim_usart_write_rqr(u, SIM_USART_RQR_RXFRQ);
        } while(sim_usart_read_isr(u) & SIM_USART_ISR_RXNE);
    }
}

bool teko_hal_serial_get_pin_state(TekoHalSerialHandle* handle, TekoHalSerialPin pin) {
    serial_of(handle);
    teko_check(pin < TekoHalSerialPinMax);
    const GpioPin* gpio = pin_of(handle->id, pin);
    // Fails for a role the port has no pin for, such as RTS on USART2.
    teko_check(gpio);
    return teko_hal_gpio_read(gpio);
}

// Combines the flags from one status read into a single event mask, so a byte with a frame error
// gives one callback carrying both bits. The callback runs in interrupt context.
void teko_hal_serial_irq_callback(void* context) {
    auto* handle = static_cast<TekoHalSerialHandle*>(context);
    TekoHalSerial* serial = serial_of(handle);
    SimUsart* u = serial->periph_ptr;
    uint32_t isr = sim_usart_read_isr(u);
    uint32_t event = 0;
    if(isr & SIM_USART_ISR_RXNE) event |= TekoHalSerialRxEventData;
    if(isr & SIM_USART_ISR_FE) event |= TekoHalSerialRxEventFrameError;
    if(isr & SIM_USART_ISR_NE) event |= TekoHalSerialRxEventNoiseError;
    if(isr & SIM_USART_ISR_PE) event |= TekoHalSerialRxEventParityError;
    if(isr & SIM_USART_ISR_ORE) event |= TekoHalSerialRxEventOverrunError;
    // Only error flags are acknowledged, using the fact that ICR takes the same bit positions as
    // ISR. RXNE stays up until the received data is read, normally by the callback through
    // teko_hal_serial_rx.
    sim_usart_write_icr(u, isr & (SIM_USART_ISR_FE | SIM_USART_ISR_NE | SIM_USART_ISR_PE | SIM_USART_ISR_ORE));
    if(serial->rx_callback) serial->rx_callback(handle, TekoHalSerialRxEvent(event), serial->rx_callback_context);
}

// Serves both channels of the port, so one call may report a finished receive and a finished
// transmit, in that order.
void teko_hal_serial_dma_irq_callback(void* context) {
    auto* handle = static_cast<TekoHalSerialHandle*>(context);
    TekoHalSerial* serial = serial_of(handle);
    if(sim_gpdma_get_status(serial->dma_rx_channel) & SIM_GPDMA_CSR_TCF) {
        sim_gpdma_clear_flags(serial->dma_rx_channel, SIM_GPDMA_CSR_TCF);
        // The flag is cleared and the channel stopped before the callback, so the callback may
        // start the next transfer; doing it afterwards would stop that new one.
        dma_stop_channel(serial->dma_rx_channel);
        if(serial->rx_callback) serial->rx_callback(handle, TekoHalSerialRxEventData, serial->rx_callback_context);
    }
    if(sim_gpdma_get_status(serial->dma_tx_channel) & SIM_GPDMA_CSR_TCF) {
        sim_gpdma_clear_flags(serial->dma_tx_channel, SIM_GPDMA_CSR_TCF);
        dma_stop_channel(serial->dma_tx_channel);
        if(serial->tx_callback) serial->tx_callback(handle, TekoHalSerialTxEventComplete, serial->tx_callback_context);
    }
}

} // extern "C"
