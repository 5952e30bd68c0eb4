#pragma once

// System log: tagged lines at a level, handed to a list of output handlers (console, log capture, shells). The
// same handlers carry the raw output of the crash report.

#include <stdarg.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    TekoLogLevelDefault = 0, /**< stands for Info */
    TekoLogLevelNone = 1,
    TekoLogLevelError = 2,
    TekoLogLevelWarn = 3,
    TekoLogLevelInfo = 4,
    TekoLogLevelDebug = 5,
    TekoLogLevelTrace = 6,
} TekoLogLevel;

typedef struct {
    const char* str;
    TekoLogLevel level;
} TekoLogLevelDescription;

/** Receives any part of a line; the bytes are not NUL-terminated. */
typedef void (*TekoLogHandlerCallback)(const uint8_t* data, size_t size, void* context);

/** Two handlers are the same when callback and context are equal. */
typedef struct {
    TekoLogHandlerCallback callback;
    void* context;
} TekoLogHandler;

/** Level Info, empty handler list; once, before the scheduler starts. */
void teko_log_init(void);
/** False when the same handler is already there. */
bool teko_log_add_handler(TekoLogHandler handler);
/** True when at least one entry was removed. */
bool teko_log_remove_handler(TekoLogHandler handler);
/** Withdraws the standard-output console that the log starts with; the board's console port takes over. */
void teko_log_detach_stdout_console(void);

/** One line: tick, coloured level letter and tag, the message, CR LF. */
void teko_log_print_format(TekoLogLevel level, const char* tag, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void teko_log_print_vformat(TekoLogLevel level, const char* tag, const char* format, va_list args);

/** Raw bytes to every handler. From interrupts only while no thread holds the log. */
void teko_log_tx(const uint8_t* data, size_t size);
void teko_log_puts(const char* text);
/** Decimal, no leading zeros. */
void teko_log_putu32(uint32_t value);
/** Lowercase hexadecimal, no prefix, no leading zeros. */
void teko_log_puthex32(uint32_t value);

/** Default stores Info. */
void teko_log_set_level(TekoLogLevel level);
TekoLogLevel teko_log_get_level(void);
bool teko_log_level_to_string(TekoLogLevel level, const char** str);
/** Exact, case-sensitive match with the level names. */
bool teko_log_level_from_string(const char* str, TekoLogLevel* level);

#define TEKO_LOG_E(tag, format, ...) teko_log_print_format(TekoLogLevelError, tag, format, ##__VA_ARGS__)
#define TEKO_LOG_W(tag, format, ...) teko_log_print_format(TekoLogLevelWarn, tag, format, ##__VA_ARGS__)
#define TEKO_LOG_I(tag, format, ...) teko_log_print_format(TekoLogLevelInfo, tag, format, ##__VA_ARGS__)
#define TEKO_LOG_D(tag, format, ...) teko_log_print_format(TekoLogLevelDebug, tag, format, ##__VA_ARGS__)
#define TEKO_LOG_T(tag, format, ...) teko_log_print_format(TekoLogLevelTrace, tag, format, ##__VA_ARGS__)

#ifdef __cplusplus
}
#endif
