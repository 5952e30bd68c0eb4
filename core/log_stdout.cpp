// Standard output and input of the firmware: the C library's printf family, character output and input, fflush
// and assert are wrapped at link time. On a firmware thread they go to the thread's redirectable stdout and stdin;
// anywhere else (test framework, device models, host libraries) they are the C library's own.
#include "core/check.h"
#include "core/thread.h"

#include <sim_context.h>
#include <teko_printf.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

extern "C" {
int __real_vprintf(const char* format, va_list args);
int __real_vsprintf(char* buffer, const char* format, va_list args);
int __real_vsnprintf(char* buffer, size_t size, const char* format, va_list args);
int __real_puts(const char* text);
int __real_putchar(int character);
int __real_putc(int character, FILE* stream);
int __real_fflush(FILE* stream);
int __real_fgetc(FILE* stream);
int __real_getc(FILE* stream);
int __real_getchar(void);
}

namespace {

bool on_firmware_thread() {
    return sim_context_get() == SimContextTask && teko_thread_get_current() != nullptr;
}

void put_byte(char character, void*) {
    teko_thread_stdout_write(&character, 1);
}

int firmware_vprintf(const char* format, va_list args) {
    return teko_printf_vfctprintf(put_byte, nullptr, format, args);
}

} // namespace

extern "C" {

void _putchar(char character) {
    teko_thread_stdout_write(&character, 1);
}

int __wrap_vprintf(const char* format, va_list args) {
    if(!on_firmware_thread()) return __real_vprintf(format, args);
    return firmware_vprintf(format, args);
}

int __wrap_printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int result = __wrap_vprintf(format, args);
    va_end(args);
    return result;
}

int __wrap_vsnprintf(char* buffer, size_t size, const char* format, va_list args) {
    if(sim_context_get() != SimContextTask) return __real_vsnprintf(buffer, size, format, args);
    return teko_printf_vsnprintf(buffer, size, format, args);
}

int __wrap_snprintf(char* buffer, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int result = __wrap_vsnprintf(buffer, size, format, args);
    va_end(args);
    return result;
}

int __wrap_vsprintf(char* buffer, const char* format, va_list args) {
    if(sim_context_get() != SimContextTask) return __real_vsprintf(buffer, format, args);
    return teko_printf_vsnprintf(buffer, SIZE_MAX, format, args);
}

int __wrap_sprintf(char* buffer, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int result = __wrap_vsprintf(buffer, format, args);
    va_end(args);
    return result;
}

int __wrap_puts(const char* text) {
    if(!on_firmware_thread()) return __real_puts(text);
    size_t length = std::strlen(text);
    size_t written = teko_thread_stdout_write(text, length);
    written += teko_thread_stdout_write("\n", 1);
    return int(written);
}

int __wrap_putchar(int character) {
    if(!on_firmware_thread()) return __real_putchar(character);
    char byte = char(character);
    teko_thread_stdout_write(&byte, 1);
    return character;
}

int __wrap_putc(int character, FILE* stream) {
    if(!on_firmware_thread()) return __real_putc(character, stream);
    char byte = char(character);
    teko_thread_stdout_write(&byte, 1);
    return character;
}

int __wrap_fflush(FILE* stream) {
    if(!on_firmware_thread()) return __real_fflush(stream);
    if(stream == stdout) teko_thread_stdout_flush();
    return 0;
}

int __wrap_fgetc(FILE* stream) {
    if(!on_firmware_thread()) return __real_fgetc(stream);
    if(stream != stdin) return -1;
    char byte;
    if(teko_thread_stdin_read(&byte, 1, 0xFFFFFFFFu) != 1) return -1;
    return static_cast<unsigned char>(byte);
}

// getchar is inlined as getc(stdin) in optimised builds.
int __wrap_getc(FILE* stream) {
    if(!on_firmware_thread()) return __real_getc(stream);
    return __wrap_fgetc(stream);
}

int __wrap_getchar(void) {
    if(!on_firmware_thread()) return __real_getchar();
    return __wrap_fgetc(stdin);
}

// A failed assert of any library is a crash of the system with the expression as the message.
__attribute__((noreturn)) void __wrap___assert_fail(const char* expression, const char*, unsigned int, const char*) {
    teko_crash(expression);
}

__attribute__((noreturn)) void __wrap___assert_func(const char*, int, const char*, const char* expression) {
    teko_crash(expression);
}

} // extern "C"
