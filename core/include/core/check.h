#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** Message words of the crash entry: a small code or a pointer to a NUL-terminated text. */
#define TEKO_CRASH_CODE_FATAL 0u
#define TEKO_CRASH_CODE_ASSERT 1u
#define TEKO_CRASH_CODE_CHECK 2u

/** Single entry of every fatal check and explicit crash; never returns. */
__attribute__((noreturn)) void __teko_crash_implementation(uintptr_t message);

/** Crash save area: r0-r11 and lr of the failed check, and its message word. */
extern uint32_t __teko_check_registers[13];
extern uintptr_t __teko_check_message;

/** Supplies the heap figures of the crash report (total, free, lowest free ever, in bytes). The heap installs it
 * once it exists; without it the report has no heap lines. */
typedef void (*TekoCrashHeapFigures)(size_t* total, size_t* free_bytes, size_t* minimum_free);
void teko_crash_set_heap_figures(TekoCrashHeapFigures figures);

#ifdef __cplusplus
}
#endif

#define __TEKO_CRASH(word) __teko_crash_implementation((uintptr_t)(word))

#define __TEKO_CHECK_1(cond)                                                                                           \
    do {                                                                                                               \
        if(__builtin_expect(!(cond), 0)) __TEKO_CRASH(TEKO_CRASH_CODE_CHECK);                                          \
    } while(0)
#define __TEKO_CHECK_2(cond, message)                                                                                  \
    do {                                                                                                               \
        if(__builtin_expect(!(cond), 0)) __TEKO_CRASH((const char*)(message));                                         \
    } while(0)
#define __TEKO_ASSERT_1(cond)                                                                                          \
    do {                                                                                                               \
        if(__builtin_expect(!(cond), 0)) __TEKO_CRASH(TEKO_CRASH_CODE_ASSERT);                                         \
    } while(0)
#define __TEKO_ASSERT_2(cond, message) __TEKO_CHECK_2(cond, message)
#define __TEKO_PICK(_1, _2, name, ...) name

/** teko_check(cond) / teko_check(cond, "message"): crash when cond is false. */
#define teko_check(...) __TEKO_PICK(__VA_ARGS__, __TEKO_CHECK_2, __TEKO_CHECK_1, )(__VA_ARGS__)
/** teko_assert(cond) / teko_assert(cond, "message"): the same with the assert code; always compiled in. */
#define teko_assert(...) __TEKO_PICK(__VA_ARGS__, __TEKO_ASSERT_2, __TEKO_ASSERT_1, )(__VA_ARGS__)
/** teko_crash() / teko_crash("message"): unconditional crash. */
#define __TEKO_FIRST(first, ...) first
#define teko_crash(...) __TEKO_CRASH(__TEKO_FIRST(__VA_ARGS__ __VA_OPT__(, ) 0))
