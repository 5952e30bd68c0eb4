#pragma once

// Interrupt slots: the chip's vector handlers look up one of 38 slots, run its routine and count the time spent.
// Also the fault handlers, the clock-security handlers and the exception names of the crash report.

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    TekoHalInterruptIdSdMmc1 = 0,
    TekoHalInterruptIdGPDMA1Channel0 = 1,
    TekoHalInterruptIdGPDMA1Channel1,
    TekoHalInterruptIdGPDMA1Channel2,
    TekoHalInterruptIdGPDMA1Channel3,
    TekoHalInterruptIdGPDMA1Channel4,
    TekoHalInterruptIdGPDMA1Channel5,
    TekoHalInterruptIdGPDMA1Channel6,
    TekoHalInterruptIdGPDMA1Channel7,
    TekoHalInterruptIdGPDMA1Channel8,
    TekoHalInterruptIdGPDMA1Channel9,
    TekoHalInterruptIdGPDMA1Channel10,
    TekoHalInterruptIdGPDMA1Channel11,
    TekoHalInterruptIdGPDMA1Channel12,
    TekoHalInterruptIdGPDMA1Channel13,
    TekoHalInterruptIdGPDMA1Channel14,
    TekoHalInterruptIdGPDMA1Channel15 = 16,
    TekoHalInterruptIdLPDMA1Channel0 = 17,
    TekoHalInterruptIdLPDMA1Channel1,
    TekoHalInterruptIdLPDMA1Channel2,
    TekoHalInterruptIdLPDMA1Channel3 = 20,
    TekoHalInterruptIdDMA2D = 21,
    TekoHalInterruptIdGPU2D = 22,
    TekoHalInterruptIdGPU2DError = 23,
    TekoHalInterruptIdUsart1 = 24,
    TekoHalInterruptIdUsart2 = 25,
    TekoHalInterruptIdUsart3 = 26,
    TekoHalInterruptIdUsart6 = 27,
    TekoHalInterruptIdUart4 = 28,
    TekoHalInterruptIdUart5 = 29,
    TekoHalInterruptIdRcc = 30,
    TekoHalInterruptIdLPUART1 = 31,
    TekoHalInterruptIdLPTIM1 = 32,
    TekoHalInterruptIdLPTIM2 = 33,
    TekoHalInterruptIdLPTIM3 = 34,
    TekoHalInterruptIdLPTIM4 = 35,
    TekoHalInterruptIdUCPD1 = 36,
    TekoHalInterruptIdUSBHS = 37,
    TekoHalInterruptIdMax = 38,
} TekoHalInterruptId;

/** Controller priority = 10 - value (smaller is more urgent). */
typedef enum {
    TekoHalInterruptPriorityLowest = -3,
    TekoHalInterruptPriorityLower = -2,
    TekoHalInterruptPriorityLow = -1,
    TekoHalInterruptPriorityNormal = 0,
    TekoHalInterruptPriorityHigh = 1,
    TekoHalInterruptPriorityHigher = 2,
    TekoHalInterruptPriorityHighest = 3,
    TekoHalInterruptPriorityKamiSama = 6, /**< above the kernel's mask: must not call the kernel */
} TekoHalInterruptPriority;

typedef void (*TekoHalInterruptISR)(void* context);

typedef struct {
    TekoHalInterruptISR isr;
    void* context;
} TekoHalInterruptISRPair;

typedef struct {
    TekoHalInterruptISRPair isr[TekoHalInterruptIdMax];
    uint32_t counter_time_in_isr_total; /**< CPU cycles in slot routines since start, wrapping */
} TekoHalInterrupt;

extern TekoHalInterrupt teko_hal_interrupt;
/** Chip interrupt number of each slot (0 for the two GPU2D placeholders, which have no vector). */
extern const uint8_t teko_hal_interrupt_irqn[TekoHalInterruptIdMax];

/** Tamper (low-speed crystal security) most urgent, PendSV and FPU least urgent, FPU exceptions masked, the
 * separate fault handlers on; logs "Init OK". */
void teko_hal_interrupt_init(void);
/** Installs a routine (slot empty, priority -3..3 or 6, else fatal), or with a null routine empties the slot. */
void teko_hal_interrupt_set_isr_ex(TekoHalInterruptId index, TekoHalInterruptPriority priority, TekoHalInterruptISR isr,
                                   void* context);
/** Priority Normal while the kernel runs, KamiSama before it starts. */
void teko_hal_interrupt_set_isr(TekoHalInterruptId index, TekoHalInterruptISR isr, void* context);

/** Name of a processor exception (interrupt n is exception n + 16) from the chip's vector table; null for
 * numbers without a vector. */
const char* teko_hal_interrupt_get_name(uint8_t exception_number);
/** CPU cycles spent in the routines of the interrupt slots since start, wrapping at 32 bits. */
uint32_t teko_hal_interrupt_get_time_in_isr_total(void);
/** Adds the cycles one slot routine took (called by the slot dispatch, in interrupt context). */
void teko_hal_interrupt_account_time(uint32_t cycles);

/* Vector handlers of the slots and of the system exceptions. */
void SDMMC1_IRQHandler(void);
void GPDMA1_Channel0_IRQHandler(void);
void GPDMA1_Channel1_IRQHandler(void);
void GPDMA1_Channel2_IRQHandler(void);
void GPDMA1_Channel3_IRQHandler(void);
void GPDMA1_Channel4_IRQHandler(void);
void GPDMA1_Channel5_IRQHandler(void);
void GPDMA1_Channel6_IRQHandler(void);
void GPDMA1_Channel7_IRQHandler(void);
void GPDMA1_Channel8_IRQHandler(void);
void GPDMA1_Channel9_IRQHandler(void);
void GPDMA1_Channel10_IRQHandler(void);
void GPDMA1_Channel11_IRQHandler(void);
void GPDMA1_Channel12_IRQHandler(void);
void GPDMA1_Channel13_IRQHandler(void);
void GPDMA1_Channel14_IRQHandler(void);
void GPDMA1_Channel15_IRQHandler(void);
void LPDMA1_Channel0_IRQHandler(void);
void LPDMA1_Channel1_IRQHandler(void);
void LPDMA1_Channel2_IRQHandler(void);
void LPDMA1_Channel3_IRQHandler(void);
void DMA2D_IRQHandler(void);
void USART1_IRQHandler(void);
void USART2_IRQHandler(void);
void USART3_IRQHandler(void);
void USART6_IRQHandler(void);
void UART4_IRQHandler(void);
void UART5_IRQHandler(void);
void RCC_IRQHandler(void);
void LPUART1_IRQHandler(void);
void LPTIM1_IRQHandler(void);
void LPTIM2_IRQHandler(void);
void LPTIM3_IRQHandler(void);
void LPTIM4_IRQHandler(void);
void UCPD1_IRQHandler(void);
void OTG_HS_IRQHandler(void);
void NMI_Handler(void);
void TAMP_IRQHandler(void);
void HardFault_Handler(void);
void MemManage_Handler(void);
void BusFault_Handler(void);
void UsageFault_Handler(void);
void FPU_IRQHandler(void);
void DebugMon_Handler(void);
void TekoSysTick_Handler(void);

#ifdef __cplusplus
}
#endif
