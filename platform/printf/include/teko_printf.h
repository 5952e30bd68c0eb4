#pragma once

// Small formatter of the printf family. It allocates nothing and keeps no state, so it may run on any thread,
// with the scheduler suspended or from the crash path.
//
// Conversions: d i u x X o c s p f F e E g G %; flags - + space # 0; width and precision (also *); length
// modifiers hh h l ll j z t L.

#include <stdarg.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/** Receives the formatted output one byte at a time. */
typedef void (*TekoPrintfOutput)(char character, void* context);

/** Formats into `output`; returns the number of bytes produced, or a negative value on a bad conversion. */
int teko_printf_vfctprintf(TekoPrintfOutput output, void* context, const char* format, va_list arguments);
int teko_printf_fctprintf(TekoPrintfOutput output, void* context, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

/** Writes at most `size` bytes including the terminating NUL; returns the length of the complete output. */
int teko_printf_vsnprintf(char* buffer, size_t size, const char* format, va_list arguments);
int teko_printf_snprintf(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));

#ifdef __cplusplus
}
#endif
