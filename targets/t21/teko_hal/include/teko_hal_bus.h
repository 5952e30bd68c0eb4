#pragma once

// Peripheral clock gates: one identifier per gate, grouped by the bus register that holds its enable and reset
// bits. The first identifier of each group stands for the group itself and has no bits.

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    TekoHalBusAHB1_GRP1 = 0,
    TekoHalBusGPDMA1,
    TekoHalBusCORDIC,
    TekoHalBusFMAC,
    TekoHalBusMDF1,
    TekoHalBusFLASH,
    TekoHalBusCRC,
    TekoHalBusTSC,
    TekoHalBusRAMCFG,
    TekoHalBusDMA2D,
    TekoHalBusGTZC1,
    TekoHalBusBKPSRAM,
    TekoHalBusICACHE1,
    TekoHalBusDCACHE1,
    TekoHalBusSRAM1,

    TekoHalBusAHB2_GRP1 = 15,
    TekoHalBusGPIOA,
    TekoHalBusGPIOB,
    TekoHalBusGPIOC,
    TekoHalBusGPIOD,
    TekoHalBusGPIOE,
    TekoHalBusGPIOF,
    TekoHalBusGPIOG,
    TekoHalBusGPIOH,
    TekoHalBusGPIOI,
    TekoHalBusGPIOJ,
    TekoHalBusADC12,
    TekoHalBusDCMI_PSSI,
    TekoHalBusOTG_HS,
    TekoHalBusUSBHS,
    TekoHalBusUSBPHY,
    TekoHalBusRNG,
    TekoHalBusPKA,
    TekoHalBusOCTOSPIM,
    TekoHalBusOTFDEC1,
    TekoHalBusSDMMC1,
    TekoHalBusSDMMC2,
    TekoHalBusSRAM2,
    TekoHalBusSRAM3,

    TekoHalBusAHB3_GRP1 = 39,
    TekoHalBusLPGPIO1,
    TekoHalBusPWR,
    TekoHalBusADC4,
    TekoHalBusDAC1,
    TekoHalBusLPDMA1,
    TekoHalBusADF1,
    TekoHalBusGTZC2,
    TekoHalBusSRAM4,

    TekoHalBusAHB2_GRP2 = 48,
    TekoHalBusFSMC,
    TekoHalBusOCTOSPI1,
    TekoHalBusOCTOSPI2,
    TekoHalBusHSPI1,
    TekoHalBusSRAM5,

    TekoHalBusAPB1_GRP1 = 54,
    TekoHalBusTIM2,
    TekoHalBusTIM3,
    TekoHalBusTIM4,
    TekoHalBusTIM5,
    TekoHalBusTIM6,
    TekoHalBusTIM7,
    TekoHalBusWWDG,
    TekoHalBusSPI2,
    TekoHalBusUSART2,
    TekoHalBusUSART3,
    TekoHalBusUART4,
    TekoHalBusUART5,
    TekoHalBusI2C1,
    TekoHalBusI2C2,
    TekoHalBusCRS,
    TekoHalBusUSART6,

    TekoHalBusAPB1_GRP2 = 71,
    TekoHalBusI2C4,
    TekoHalBusLPTIM2,
    TekoHalBusFDCAN1,
    TekoHalBusUCPD1,
    TekoHalBusI2C5,
    TekoHalBusI2C6,

    TekoHalBusAPB2_GRP1 = 78,
    TekoHalBusTIM1,
    TekoHalBusSPI1,
    TekoHalBusTIM8,
    TekoHalBusUSART1,
    TekoHalBusTIM15,
    TekoHalBusTIM16,
    TekoHalBusTIM17,
    TekoHalBusSAI1,
    TekoHalBusSAI2,

    TekoHalBusAPB3_GRP1 = 88,
    TekoHalBusSYSCFG,
    TekoHalBusSPI3,
    TekoHalBusLPUART1,
    TekoHalBusI2C3,
    TekoHalBusLPTIM1,
    TekoHalBusLPTIM3,
    TekoHalBusLPTIM4,
    TekoHalBusOPAMP,
    TekoHalBusCOMP,
    TekoHalBusVREF,
    TekoHalBusRTCAPB,

    TekoHalBusMAX = 100,
} TekoHalBus;

/** Every APB peripheral in reset with its clock stopped. */
void teko_hal_bus_init_early(void);
/** Every APB clock on and every APB reset released (before a jump into the system bootloader). */
void teko_hal_bus_deinit_early(void);

/** Starts the clock and releases the reset. On APB both must be off/asserted before (a double enable is fatal). */
void teko_hal_bus_enable(TekoHalBus bus);
/** Pulses the reset. On APB the peripheral must be enabled. */
void teko_hal_bus_reset(TekoHalBus bus);
/** Asserts the reset and stops the clock. On APB the peripheral must be enabled. */
void teko_hal_bus_disable(TekoHalBus bus);
/** Clock running and reset released. */
bool teko_hal_bus_is_enabled(TekoHalBus bus);

#ifdef __cplusplus
}
#endif
