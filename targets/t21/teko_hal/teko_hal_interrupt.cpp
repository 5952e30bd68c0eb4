/*
 * Connects the chip's interrupt vectors to handlers, and host signals to the processor's fault
 * handlers. Vectors are installed during start-up. A peripheral with a slot has a fixed vector
 * function that passes control to the ISR registered for that slot and adds its run time to a
 * shared total. Faults latch their status in the simulated registers first, and the handlers then
 * read it back, print the causes and crash. Registering and removing an ISR follow opposite
 * orders, so that an enabled interrupt does not meet an empty slot.
 */
#include "teko_hal_interrupt.h"

#include "teko_hal_cmsis.h"
#include "teko_hal_cpu.h"
#include "teko_hal_os.h"
#include "teko_hal_power.h"

#include <FreeRTOS.h>
#include <core/check.h>
#include <core/log.h>
#include <sim_cpu.h>
#include <sim_rcc.h>
#include <sim_scb.h>
#include <task.h>

#include <cinttypes>
#include <csignal>
#include <cstdio>

#define TAG "TekoHalInterrupt"

extern "C" {
// Holds the registered ISR and context of every slot, along with the total time spent in them.
TekoHalInterrupt teko_hal_interrupt;

// Indexed by TekoHalInterruptId, so the rows must keep the order of that enum. These are interrupt
// numbers, 16 below the exception numbers in the vector lists: SDMMC1 is 78 here and 94 there. The
// two placeholder zeros would address WWDG, which is why has_vector keeps them away from the
// controller.
const uint8_t teko_hal_interrupt_irqn[TekoHalInterruptIdMax] = {
    78, // SDMMC1
    29,  30,  31,  32,  33, 34, 35, 36, // GPDMA1 channels 0-7
    80,  81,  82,  83,  84, 85, 86, 87, // GPDMA1 channels 8-15
    114, 115, 116, 117, // LPDMA1 channels 0-3
    118, // DMA2D
    0,   0, // GPU2D, GPU2D error: placeholders
    61,  62,  63,  126, 64, 65, // USART1, USART2, USART3, USART6, UART4, UART5
    9, // RCC
    66, // LPUART1
    67,  68,  98,  110, // LPTIM1-4
    106, // UCPD1
    73, // OTG_HS
};
}

// Every vector of the chip: exception number, name as the crash report prints it, handler symbol. Handlers of
// other modules (pins, peripherals without a slot) are weak references: a vector nobody provides stays empty,
// and an interrupt on it is the default handler's hard fault.
// clang-format off
#define TEKO_HAL_SYSTEM_VECTORS(X)                                                                              \
    X(2, "NMI", NMI_Handler)                                                                                   \
    X(3, "HardFault", HardFault_Handler)                                                                       \
    X(4, "MemMgmt", MemManage_Handler)                                                                         \
    X(5, "BusFault", BusFault_Handler)                                                                         \
    X(6, "UsageFault", UsageFault_Handler)                                                                     \
    X(7, "SecureFault", SecureFault_Handler)                                                                   \
    X(11, "SVC", SVC_Handler)                                                                                  \
    X(12, "DebugMon", DebugMon_Handler)                                                                        \
    X(14, "PendSV", PendSV_Handler)                                                                            \
    X(15, "SysTick", TekoSysTick_Handler)

// Each name serves twice: as the text of the crash report and, with _IRQHandler added, as the
// handler symbol. Some numbers, such as 44 and 109, have no entry.
#define TEKO_HAL_IRQ_VECTORS(X)                                                                                 \
    X(16, WWDG) X(17, PVD_PVM) X(18, RTC) X(19, RTC_S) X(20, TAMP) X(21, RAMCFG) X(22, FLASH) X(23, FLASH_S)    \
    X(24, GTZC) X(25, RCC) X(26, RCC_S) X(27, EXTI0) X(28, EXTI1) X(29, EXTI2) X(30, EXTI3) X(31, EXTI4)        \
    X(32, EXTI5) X(33, EXTI6) X(34, EXTI7) X(35, EXTI8) X(36, EXTI9) X(37, EXTI10) X(38, EXTI11) X(39, EXTI12)  \
    X(40, EXTI13) X(41, EXTI14) X(42, EXTI15) X(43, IWDG) X(45, GPDMA1_Channel0) X(46, GPDMA1_Channel1)         \
    X(47, GPDMA1_Channel2) X(48, GPDMA1_Channel3) X(49, GPDMA1_Channel4) X(50, GPDMA1_Channel5)                 \
    X(51, GPDMA1_Channel6) X(52, GPDMA1_Channel7) X(53, ADC1_2) X(54, DAC1) X(55, FDCAN1_IT0)                  \
    X(56, FDCAN1_IT1) X(57, TIM1_BRK) X(58, TIM1_UP) X(59, TIM1_TRG_COM) X(60, TIM1_CC) X(61, TIM2)            \
    X(62, TIM3) X(63, TIM4) X(64, TIM5) X(65, TIM6) X(66, TIM7) X(67, TIM8_BRK) X(68, TIM8_UP)                 \
    X(69, TIM8_TRG_COM) X(70, TIM8_CC) X(71, I2C1_EV) X(72, I2C1_ER) X(73, I2C2_EV) X(74, I2C2_ER) X(75, SPI1) \
    X(76, SPI2) X(77, USART1) X(78, USART2) X(79, USART3) X(80, UART4) X(81, UART5) X(82, LPUART1)             \
    X(83, LPTIM1) X(84, LPTIM2) X(85, TIM15) X(86, TIM16) X(87, TIM17) X(88, COMP) X(89, OTG_HS) X(90, CRS)    \
    X(91, FMC) X(92, OCTOSPI1) X(93, PWR_S3WU) X(94, SDMMC1) X(95, SDMMC2) X(96, GPDMA1_Channel8)               \
    X(97, GPDMA1_Channel9) X(98, GPDMA1_Channel10) X(99, GPDMA1_Channel11) X(100, GPDMA1_Channel12)            \
    X(101, GPDMA1_Channel13) X(102, GPDMA1_Channel14) X(103, GPDMA1_Channel15) X(104, I2C3_EV)                 \
    X(105, I2C3_ER) X(106, SAI1) X(107, SAI2) X(108, TSC) X(110, RNG) X(111, FPU) X(112, HASH) X(114, LPTIM3)  \
    X(115, SPI3) X(116, I2C4_ER) X(117, I2C4_EV) X(118, MDF1_FLT0) X(119, MDF1_FLT1) X(120, MDF1_FLT2)        \
    X(121, MDF1_FLT3) X(122, UCPD1) X(123, ICACHE) X(126, LPTIM4) X(127, DCACHE1) X(128, ADF1) X(129, ADC4)    \
    X(130, LPDMA1_Channel0) X(131, LPDMA1_Channel1) X(132, LPDMA1_Channel2) X(133, LPDMA1_Channel3)            \
    X(134, DMA2D) X(135, DCMI_PSSI) X(136, OCTOSPI2) X(137, MDF1_FLT4) X(138, MDF1_FLT5) X(139, CORDIC)       \
    X(140, FMAC) X(141, LSECSSD) X(142, USART6) X(143, I2C5_ER) X(144, I2C5_EV) X(145, I2C6_ER)               \
    X(146, I2C6_EV) X(147, HSPI1)
// clang-format on

extern "C" {
// The weak mark also applies to handlers defined further down in this file, so a strong definition
// in another module would replace them without a linker error.
#define DECLARE_SYSTEM(number, text, handler) void handler(void) __attribute__((weak));
TEKO_HAL_SYSTEM_VECTORS(DECLARE_SYSTEM)
#undef DECLARE_SYSTEM
#define DECLARE_IRQ(number, name) void name##_IRQHandler(void) __attribute__((weak));
TEKO_HAL_IRQ_VECTORS(DECLARE_IRQ)
#undef DECLARE_IRQ
}

namespace {

// One more than the highest exception number in the lists, 147.
constexpr uint32_t kExceptions = 148;
// Subtracting the priority from this gives the controller's value, where a lower number is more
// urgent.
constexpr uint8_t kControllerBase = 10;
// Exception 20, TAMP, less 16.
constexpr uint8_t kTamperIrqn = 4;
// Exception 111, FPU, less 16.
constexpr uint8_t kFpuIrqn = 95;

struct Vector {
    const char* name;
    SimVector handler;
};

// Filled at compile time. Numbers without an entry keep a null name, which
// teko_hal_interrupt_get_name passes on to its caller.
struct VectorTable {
    Vector entries[kExceptions] = {};
    constexpr VectorTable() {
#define FILL_SYSTEM(number, text, handler_symbol) entries[number] = {text, nullptr};
        TEKO_HAL_SYSTEM_VECTORS(FILL_SYSTEM)
#undef FILL_SYSTEM
#define FILL_IRQ(number, name) entries[number] = {#name, nullptr};
        TEKO_HAL_IRQ_VECTORS(FILL_IRQ)
#undef FILL_IRQ
    }
};

constexpr VectorTable kNames;

// The vector table is in place from power-on, as it is in flash on the chip.
[[maybe_unused]] const bool g_vectors_installed = [] {
// The variable exists only for its initialiser, which runs these calls at start-up with no init
// function involved. A handler that nobody defines is passed as null.
#define INSTALL_SYSTEM(number, text, handler) sim_nvic_set_vector(number, handler);
    TEKO_HAL_SYSTEM_VECTORS(INSTALL_SYSTEM)
#undef INSTALL_SYSTEM
#define INSTALL_IRQ(number, name) sim_nvic_set_vector(number, name##_IRQHandler);
    TEKO_HAL_IRQ_VECTORS(INSTALL_IRQ)
#undef INSTALL_IRQ
    return true;
}();

// The two GPU2D slots can hold an ISR, but have no line in the controller to enable or disable.
bool has_vector(TekoHalInterruptId index) {
    return index != TekoHalInterruptIdGPU2D && index != TekoHalInterruptIdGPU2DError;
}

void dispatch(TekoHalInterruptId index) {
    uint32_t start = teko_hal_cpu_get_cycle_count();
    TekoHalInterruptISRPair& slot = teko_hal_interrupt.isr[index];
    // An interrupt on a slot without an ISR is treated as a fatal error and not ignored.
    teko_check(slot.isr);
    slot.isr(slot.context);
    // The unsigned difference also holds when the cycle counter wraps during the ISR.
    teko_hal_interrupt_account_time(teko_hal_cpu_get_cycle_count() - start);
}

// ---- fault reports ----

void put(const char* text) {
    teko_log_puts(text);
}

void put_address(uint64_t address) {
    // Enough for the longest form, 16 digits and the terminator.
    char buffer[24];
    if(address <= UINT32_MAX) {
        // 0x1000 prints as 00001000, the width of a device address.
        std::snprintf(buffer, sizeof(buffer), "%08" PRIX64, address);
    } else {
        // A host address: no device address is this wide, print all of it.
        std::snprintf(buffer, sizeof(buffer), "%016" PRIX64, address);
    }
    put(buffer);
}

struct FaultLine {
    uint32_t bit;
    const char* text;
};

// Prints a line for every bit that is set, so one report can name several causes.
void put_lines(uint32_t status, const FaultLine* lines, size_t count) {
    for(size_t n = 0; n < count; n++) {
        if(status & lines[n].bit) put(lines[n].text);
    }
}

constexpr FaultLine kMemLines[] = {
    {SIM_SCB_MMFSR_MLSPERR, " - lazy stacking for exception entry\r\n"},
    {SIM_SCB_MMFSR_MSTKERR, " - stacking for exception entry\r\n"},
    {SIM_SCB_MMFSR_MUNSTKERR, " - unstacking for exception return\r\n"},
    {SIM_SCB_MMFSR_DACCVIOL, " - data access violation\r\n"},
    {SIM_SCB_MMFSR_IACCVIOL, " - instruction access violation\r\n"},
};

constexpr FaultLine kBusLines[] = {
    {SIM_SCB_BFSR_LSPERR, " - lazy stacking for exception entry\r\n"},
    {SIM_SCB_BFSR_STKERR, " - stacking for exception entry\r\n"},
    {SIM_SCB_BFSR_UNSTKERR, " - unstacking for exception return\r\n"},
    {SIM_SCB_BFSR_IMPRECISERR, " - imprecise data access\r\n"},
    {SIM_SCB_BFSR_PRECISERR, " - precise data access\r\n"},
    {SIM_SCB_BFSR_IBUSERR, " - instruction\r\n"},
};

constexpr FaultLine kUsageLines[] = {
    {SIM_SCB_UFSR_DIVBYZERO, " - division by zero\r\n"},
    {SIM_SCB_UFSR_UNALIGNED, " - unaligned access\r\n"},
    {SIM_SCB_UFSR_STKOF, " - stack overflow\r\n"},
    {SIM_SCB_UFSR_NOCP, " - no coprocessor\r\n"},
    {SIM_SCB_UFSR_INVPC, " - invalid PC\r\n"},
    {SIM_SCB_UFSR_INVSTATE, " - invalid state\r\n"},
    {SIM_SCB_UFSR_UNDEFINSTR, " - undefined instruction\r\n"},
};

// A null pointer is mostly used with an offset: a field at offset 0x10 faults at address 0x10.
// Addresses up to this bound are therefore reported as null pointer accesses.
constexpr uint64_t kNullRegionEnd = 0xFFFFF;

// ---- host signals as the processor's faults ----

SimScbHandler handler_for(SimFault fault) {
    switch(fault) {
    case SimFaultMemManage:
        return SimScbHandlerMemManage;
    case SimFaultBus:
        return SimScbHandlerBusFault;
    // Only usage faults get here, since fault_entry sorts out hard faults before it asks.
    default:
        return SimScbHandlerUsageFault;
    }
}

// Picks the bits the processor would have set. The two address-valid bits make the handlers print
// the faulting address; usage faults have none. Of the usage signals, SIGFPE counts as a division
// by zero and any other as an undefined instruction.
uint32_t status_bits_for(SimFault fault, int signal_number) {
    switch(fault) {
    case SimFaultMemManage:
        return SIM_SCB_MMFSR_DACCVIOL | SIM_SCB_MMFSR_MMARVALID;
    case SimFaultBus:
        return SIM_SCB_BFSR_PRECISERR | SIM_SCB_BFSR_BFARVALID;
    case SimFaultUsage:
        return signal_number == SIGFPE ? SIM_SCB_UFSR_DIVBYZERO : SIM_SCB_UFSR_UNDEFINSTR;
    case SimFaultHard:
        return 0;
    }
    return 0;
}

// A configurable fault whose handler is not enabled escalates to the hard fault, as on the processor. The
// handlers are called directly: the faulting code may hold any lock, the simulated core's included.
void fault_entry(SimFault fault, int signal_number, void* address) {
    if(fault != SimFaultHard) {
        // Latched before a handler is called, because the handlers take both cause and address
        // from the simulated registers.
        sim_scb_latch_fault(status_bits_for(fault, signal_number), reinterpret_cast<uintptr_t>(address));
        if(sim_scb_get_fault_enabled(handler_for(fault))) {
            switch(fault) {
            case SimFaultMemManage:
                MemManage_Handler();
                break;
            case SimFaultBus:
                BusFault_Handler();
                break;
            default:
                UsageFault_Handler();
                break;
            }
        }
    }
    // Reached by hard faults and by faults whose handler is not enabled. The crash after it keeps
    // control from returning to the faulting code, should the handler return.
    HardFault_Handler();
    teko_crash("HardFault");
}

// Installed at start-up like the vectors, so faults are caught before teko_hal_interrupt_init has
// run.
[[maybe_unused]] const bool g_fault_entry_installed = [] {
    sim_cpu_set_fault_handler(fault_entry);
    return true;
}();

} // namespace

extern "C" {

void teko_hal_interrupt_init(void) {
    // TAMP gets the most urgent level; its handler deals with a failure of the LSE clock.
    sim_nvic_set_priority(kTamperIrqn, 0);
    sim_nvic_enable_irq(kTamperIrqn);
    // 15 is the least urgent level, so a context switch waits until other interrupts are done.
    sim_scb_set_handler_priority(SimScbHandlerPendSv, 15);
    // With the mask at 0 no floating-point exception raises the FPU interrupt, whose handler
    // crashes.
    sim_scb_set_fpu_interrupt_mask(0);
    sim_nvic_set_priority(kFpuIrqn, 15);
    sim_nvic_enable_irq(kFpuIrqn);
    // Until these three calls, memory, bus and usage faults end in the plain hard fault, without
    // the report of causes.
    sim_scb_set_fault_enabled(SimScbHandlerUsageFault, true);
    sim_scb_set_fault_enabled(SimScbHandlerBusFault, true);
    sim_scb_set_fault_enabled(SimScbHandlerMemManage, true);
    TEKO_LOG_I(TAG, "Init OK");
}

// Registers an ISR, or removes the present one when isr is null. The index and priority checks
// apply to removal too, so even then the priority has to be a valid one.
void teko_hal_interrupt_set_isr_ex(TekoHalInterruptId index, TekoHalInterruptPriority priority, TekoHalInterruptISR isr,
                                   void* context) {
    teko_check(index < TekoHalInterruptIdMax);
    teko_check((priority >= TekoHalInterruptPriorityLowest && priority <= TekoHalInterruptPriorityHighest) ||
               priority == TekoHalInterruptPriorityKamiSama);
    TekoHalInterruptISRPair& slot = teko_hal_interrupt.isr[index];
    uint32_t irqn = teko_hal_interrupt_irqn[index];
    if(isr) {
        // A taken slot cannot be overwritten: the old ISR has to be removed first.
        teko_check(slot.isr == nullptr);
        slot.isr = isr;
        slot.context = context;
        // Slot contents must be visible before the line is enabled, since the interrupt may fire
        // at once and dispatch reads them.
        __DMB();
        if(has_vector(index)) {
            // Drops a request left from before the registration, which the new ISR knows nothing
            // about.
            sim_nvic_clear_pending(irqn);
            // A priority of 3 gives 7 and one of 2 gives 8, so the larger priority is served
            // first.
            sim_nvic_set_priority(irqn, uint8_t(kControllerBase - priority));
            sim_nvic_enable_irq(irqn);
        }
    } else {
        if(has_vector(index)) {
            // The reverse order of registering: the line is silenced before the slot is emptied,
            // or a late interrupt would fail the check in dispatch.
            sim_nvic_disable_irq(irqn);
            sim_nvic_clear_pending(irqn);
        }
        __DMB();
        slot.isr = nullptr;
        slot.context = nullptr;
    }
}

void teko_hal_interrupt_set_isr(TekoHalInterruptId index, TekoHalInterruptISR isr, void* context) {
    // The priority is chosen at registration and stays: an ISR set before the scheduler starts
    // keeps the special level afterwards.
    bool kernel_started = xTaskGetSchedulerState() != taskSCHEDULER_NOT_STARTED;
    teko_hal_interrupt_set_isr_ex(
        index, kernel_started ? TekoHalInterruptPriorityNormal : TekoHalInterruptPriorityKamiSama, isr, context);
}

// Takes an exception number, not an interrupt number: 94 gives "SDMMC1". Numbers without an entry,
// such as 44, and those past the table give null.
const char* teko_hal_interrupt_get_name(uint8_t exception_number) {
    return exception_number < kExceptions ? kNames.entries[exception_number].name : nullptr;
}

// In CPU cycles. The returned value is 32 bits wide and wraps, so use the difference between two
// readings.
uint32_t teko_hal_interrupt_get_time_in_isr_total(void) {
    return __atomic_load_n(&teko_hal_interrupt.counter_time_in_isr_total, __ATOMIC_RELAXED);
}

void teko_hal_interrupt_account_time(uint32_t cycles) {
    // The addition must be atomic, because one interrupt can preempt another. Relaxed order is
    // enough, as no other data depends on the sum.
    __atomic_fetch_add(&teko_hal_interrupt.counter_time_in_isr_total, cycles, __ATOMIC_RELAXED);
}

// ---- slot vectors ----

#define SLOT_VECTOR(handler, index)                                                                                    \
    void handler(void) {                                                                                               \
        dispatch(index);                                                                                               \
    }
// Each pair must agree with the interrupt number table above: enabling a slot there has to raise
// the vector that dispatches the same slot here. The GPU2D slots have no vector function.
SLOT_VECTOR(SDMMC1_IRQHandler, TekoHalInterruptIdSdMmc1)
SLOT_VECTOR(GPDMA1_Channel0_IRQHandler, TekoHalInterruptIdGPDMA1Channel0)
SLOT_VECTOR(GPDMA1_Channel1_IRQHandler, TekoHalInterruptIdGPDMA1Channel1)
SLOT_VECTOR(GPDMA1_Channel2_IRQHandler, TekoHalInterruptIdGPDMA1Channel2)
SLOT_VECTOR(GPDMA1_Channel3_IRQHandler, TekoHalInterruptIdGPDMA1Channel3)
SLOT_VECTOR(GPDMA1_Channel4_IRQHandler, TekoHalInterruptIdGPDMA1Channel4)
SLOT_VECTOR(GPDMA1_Channel5_IRQHandler, TekoHalInterruptIdGPDMA1Channel5)
SLOT_VECTOR(GPDMA1_Channel6_IRQHandler, TekoHalInterruptIdGPDMA1Channel6)
SLOT_VECTOR(GPDMA1_Channel7_IRQHandler, TekoHalInterruptIdGPDMA1Channel7)
SLOT_VECTOR(GPDMA1_Channel8_IRQHandler, TekoHalInterruptIdGPDMA1Channel8)
SLOT_VECTOR(GPDMA1_Channel9_IRQHandler, TekoHalInterruptIdGPDMA1Channel9)
SLOT_VECTOR(GPDMA1_Channel10_IRQHandler, TekoHalInterruptIdGPDMA1Channel10)
SLOT_VECTOR(GPDMA1_Channel11_IRQHandler, TekoHalInterruptIdGPDMA1Channel11)
SLOT_VECTOR(GPDMA1_Channel12_IRQHandler, TekoHalInterruptIdGPDMA1Channel12)
SLOT_VECTOR(GPDMA1_Channel13_IRQHandler, TekoHalInterruptIdGPDMA1Channel13)
SLOT_VECTOR(GPDMA1_Channel14_IRQHandler, TekoHalInterruptIdGPDMA1Channel14)
SLOT_VECTOR(GPDMA1_Channel15_IRQHandler, TekoHalInterruptIdGPDMA1Channel15)
SLOT_VECTOR(LPDMA1_Channel0_IRQHandler, TekoHalInterruptIdLPDMA1Channel0)
SLOT_VECTOR(LPDMA1_Channel1_IRQHandler, TekoHalInterruptIdLPDMA1Channel1)
SLOT_VECTOR(LPDMA1_Channel2_IRQHandler, TekoHalInterruptIdLPDMA1Channel2)
SLOT_VECTOR(LPDMA1_Channel3_IRQHandler, TekoHalInterruptIdLPDMA1Channel3)
SLOT_VECTOR(DMA2D_IRQHandler, TekoHalInterruptIdDMA2D)
SLOT_VECTOR(USART1_IRQHandler, TekoHalInterruptIdUsart1)
SLOT_VECTOR(USART2_IRQHandler, TekoHalInterruptIdUsart2)
SLOT_VECTOR(USART3_IRQHandler, TekoHalInterruptIdUsart3)
SLOT_VECTOR(USART6_IRQHandler, TekoHalInterruptIdUsart6)
SLOT_VECTOR(UART4_IRQHandler, TekoHalInterruptIdUart4)
SLOT_VECTOR(UART5_IRQHandler, TekoHalInterruptIdUart5)
SLOT_VECTOR(RCC_IRQHandler, TekoHalInterruptIdRcc)
SLOT_VECTOR(LPUART1_IRQHandler, TekoHalInterruptIdLPUART1)
SLOT_VECTOR(LPTIM1_IRQHandler, TekoHalInterruptIdLPTIM1)
SLOT_VECTOR(LPTIM2_IRQHandler, TekoHalInterruptIdLPTIM2)
SLOT_VECTOR(LPTIM3_IRQHandler, TekoHalInterruptIdLPTIM3)
SLOT_VECTOR(LPTIM4_IRQHandler, TekoHalInterruptIdLPTIM4)
SLOT_VECTOR(UCPD1_IRQHandler, TekoHalInterruptIdUCPD1)
SLOT_VECTOR(OTG_HS_IRQHandler, TekoHalInterruptIdUSBHS)
#undef SLOT_VECTOR

// ---- system vectors ----

void NMI_Handler(void) {
    // An NMI from another source is ignored and simply returns.
    if(sim_rcc_hse_css_fired()) {
        sim_rcc_hse_css_clear();
        TEKO_LOG_E(TAG, "HSE CSS fired: resetting system");
        teko_hal_power_reset();
    }
}

void TAMP_IRQHandler(void) {
    if(!sim_rcc_lse_css_failed()) return;
    // The detector is off while the oscillator is judged. A dead oscillator leads to a reset; a
    // live one means a false alarm, and the detector is armed again at the end.
    sim_rcc_lse_css_set(false);
    if(!sim_rcc_osc_is_ready(SimRccOscLse)) {
        TEKO_LOG_E(TAG, "LSE CSS fired: resetting system");
        teko_hal_power_reset();
    }
    TEKO_LOG_E(TAG, "LSE CSS fired: but LSE is alive");
    sim_rcc_lse_css_set(true);
}

void HardFault_Handler(void) {
    teko_crash("HardFault");
}

void MemManage_Handler(void) {
    uint32_t status = sim_scb_get_cfsr();
    put("\r\n\e[0;31mMem fault:\r\n");
    put_lines(status, kMemLines, sizeof(kMemLines) / sizeof(kMemLines[0]));
    // The address register means something only while this bit is set.
    if(status & SIM_SCB_MMFSR_MMARVALID) {
        uint64_t address = sim_scb_get_mmfar();
        put(" -- at 0x");
        put_address(address);
        put("\r\n");
        // Address 0x10 counts as a null pointer access, 0x20000000 as an MPU fault.
        put(address > kNullRegionEnd ? " -- MPU fault, possibly stack overflow" : " -- NULL pointer dereference");
    }
    // Ends the red text begun above, so that later output has its normal colour.
    put("\e[0m\r\n");
    teko_crash("MemManage");
}

void BusFault_Handler(void) {
    uint32_t status = sim_scb_get_cfsr();
    put("\r\n\e[0;31mBus fault:\r\n");
    put_lines(status, kBusLines, sizeof(kBusLines) / sizeof(kBusLines[0]));
    if(status & SIM_SCB_BFSR_BFARVALID) {
        uint64_t address = sim_scb_get_bfar();
        put(" -- at 0x");
        put_address(address);
        put("\r\n");
        // Only address 0 itself counts as a null pointer here, unlike the whole low range in the
        // memory fault report.
        if(address == 0) put(" -- NULL pointer dereference");
    }
    put("\e[0m\r\n");
    teko_crash("BusFault");
}

// Reports causes only, as usage faults come with no address.
void UsageFault_Handler(void) {
    uint32_t status = sim_scb_get_cfsr();
    put("\r\n\e[0;31mUsage fault\r\n");
    put_lines(status, kUsageLines, sizeof(kUsageLines) / sizeof(kUsageLines[0]));
    put("\e[0m");
    teko_crash("UsageFault");
}

void FPU_IRQHandler(void) {
    teko_crash("FpuFault");
}

// Empty on purpose: without a definition the vector would stay empty, and a debug monitor
// exception would become a hard fault.
void DebugMon_Handler(void) {}

// Installed as exception 15; each tick is handed to the OS layer.
void TekoSysTick_Handler(void) {
    teko_hal_os_tick();
}

} // extern "C"
