#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** Makes the 32 bytes at the stack's lowest address (aligned up to 32) read-only in the Stack region. */
void teko_hal_mpu_set_stack_protection(uint32_t* stack_pointer);
/** Simulator: the Stack region in force (address and size; 0 before the first switch). */
void teko_hal_mpu_get_stack_guard(uintptr_t* address, uint32_t* size);

#ifdef __cplusplus
}
#endif
