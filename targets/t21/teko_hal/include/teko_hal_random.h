#pragma once

// Hardware random generator, shared by threads under one mutex (never from an interrupt).

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** Bus clock, the 48 MHz oscillator as kernel clock, the mutex, and srand() seeded with one hardware word. */
void teko_hal_random_init(void);
/** One hardware word. */
uint32_t teko_hal_random_get(void);
/** `len` bytes, four per hardware word, the last word cut; a null buffer or a length of 0 is fatal. */
void teko_hal_random_fill_buf(void* buf, uint32_t len);

#ifdef __cplusplus
}
#endif
