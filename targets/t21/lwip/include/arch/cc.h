#pragma once

/* Compiler and platform glue of the TCP/IP stack. */

#include <endian.h> /* before lwIP's arch.h, so BYTE_ORDER and friends are the C library's */
#include <sys/time.h> /* struct timeval of the socket options */

#include "lwip_glue.h"

#define LWIP_PLATFORM_DIAG(x)                                                                                          \
    do {                                                                                                               \
        lwip_glue_log x;                                                                                               \
    } while(0)

#define LWIP_PLATFORM_ASSERT(x) lwip_glue_assert((x), __FILE__, __LINE__)

#define lwip_htons(x) ((u16_t)__builtin_bswap16((u16_t)(x)))
#define lwip_htonl(x) ((u32_t)__builtin_bswap32((u32_t)(x)))
