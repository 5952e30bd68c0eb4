#pragma once

#include "critical.h"

#ifndef COUNT_OF
#define COUNT_OF(array) (sizeof(array) / sizeof((array)[0]))
#endif

#ifndef TEKO_SWAP
#define TEKO_SWAP(a, b)                                                                                                \
    do {                                                                                                               \
        __typeof__(a) __teko_swap_tmp = (a);                                                                           \
        (a) = (b);                                                                                                     \
        (b) = __teko_swap_tmp;                                                                                         \
    } while(0)
#endif

#ifndef TEKO_MIN
#define TEKO_MIN(a, b) ((a) < (b) ? (a) : (b))
#endif
#ifndef TEKO_MAX
#define TEKO_MAX(a, b) ((a) > (b) ? (a) : (b))
#endif

#ifndef TEKO_UNUSED
#define TEKO_UNUSED(x) ((void)(x))
#endif
