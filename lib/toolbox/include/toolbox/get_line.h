#pragma once

#include <stddef.h>

#include <core/teko_string.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    GetLineErrorNone = 0,
    GetLineErrorTooLong = 1,
    GetLineErrorInterrupt = 2,
    GetLineErrorEOF = 3,
} GetLineError;

typedef struct {
    GetLineError error;
    TekoString* line; /**< null unless error is None; the caller frees it */
} GetLineResult;

/**
 * Reads one line from the calling thread's standard input with echo and backspace editing. At most
 * `max_length` - 1 characters fit, since the closing carriage return is counted too.
 */
GetLineResult get_line(size_t max_length);

/** Byte source and echo sink of the line reader; read_byte returns 0-255, or a negative value at end of
 * input. */
typedef struct {
    int (*read_byte)(void* context);
    void (*write)(const char* text, void* context);
    void* context;
} GetLineIo;

/** get_line over another byte source and echo sink. */
GetLineResult get_line_io(size_t max_length, const GetLineIo* io);

#ifdef __cplusplus
}
#endif
