// The crash path: every failed check, assert and explicit crash ends here with a report on the console, then a
// reboot or a halt as the board's policy says.

#include "core/check.h"
#include "core/port.h"

#include <FreeRTOS.h>
#include <task.h>

#include <atomic>
#include <cstring>
#include <unistd.h>

extern "C" {
uint32_t __teko_check_registers[13];
uintptr_t __teko_check_message;
}

// The console output of the report; the log module replaces the fallback below.
extern "C" void teko_log_puts(const char* text);

namespace {

std::atomic<TekoCrashHeapFigures> g_heap_figures{nullptr};
std::atomic<int> g_crashing{0};

const char* const kCheckSerialLogs = "Check serial logs";

void put(const char* text) {
    teko_log_puts(text);
}

void put_hex(uint32_t value) {
    char buffer[9];
    int n = 0;
    char digits[8];
    do {
        digits[n++] = "0123456789abcdef"[value & 0xF];
        value >>= 4;
    } while(value);
    for(int i = 0; i < n; i++) buffer[i] = digits[n - 1 - i];
    buffer[n] = 0;
    put(buffer);
}

void put_decimal(uint64_t value) {
    char buffer[21];
    int n = 0;
    char digits[20];
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while(value);
    for(int i = 0; i < n; i++) buffer[i] = digits[n - 1 - i];
    buffer[n] = 0;
    put(buffer);
}

// The target keeps r0-r11 and lr; on the host the closest are the general registers at the crash entry.
__attribute__((always_inline)) inline void capture_registers(uint32_t* out) {
#if defined(__x86_64__)
    uint64_t r[12];
    __asm__ volatile("mov %%rdi, 0(%0)\n\t"
                     "mov %%rsi, 8(%0)\n\t"
                     "mov %%rdx, 16(%0)\n\t"
                     "mov %%rcx, 24(%0)\n\t"
                     "mov %%r8, 32(%0)\n\t"
                     "mov %%r9, 40(%0)\n\t"
                     "mov %%rax, 48(%0)\n\t"
                     "mov %%rbx, 56(%0)\n\t"
                     "mov %%rbp, 64(%0)\n\t"
                     "mov %%r12, 72(%0)\n\t"
                     "mov %%r13, 80(%0)\n\t"
                     "mov %%r14, 88(%0)\n\t"
                     :
                     : "r"(r)
                     : "memory");
    for(int i = 0; i < 12; i++) out[i] = uint32_t(r[i]);
#else
    for(int i = 0; i < 12; i++) out[i] = 0;
#endif
}

} // namespace

extern "C" void teko_crash_set_heap_figures(TekoCrashHeapFigures figures) {
    g_heap_figures.store(figures);
}

// Console output until the log module provides the real one.
extern "C" __attribute__((weak)) void teko_log_puts(const char* text) {
    size_t length = std::strlen(text);
    while(length > 0) {
        ssize_t written = write(STDOUT_FILENO, text, length);
        if(written <= 0) return;
        text += written;
        length -= size_t(written);
    }
}

extern "C" __attribute__((noinline)) void __teko_crash_implementation(uintptr_t message) {
    uint32_t registers[12];
    capture_registers(registers);
    uint32_t link = uint32_t(reinterpret_cast<uintptr_t>(__builtin_return_address(0)));

    teko_port_interrupts_disable();
    if(g_crashing.fetch_add(1) != 0) {
        // A crash inside the crash path: nothing more can be reported safely.
        teko_port_halt();
    }

    __teko_check_message = message;
    std::memcpy(__teko_check_registers, registers, sizeof(registers));
    __teko_check_registers[12] = link;

    uint32_t exception = teko_port_exception_number();
    bool in_isr = exception != 0;

    const char* text = message == TEKO_CRASH_CODE_FATAL    ? "Fatal Error"
                       : message == TEKO_CRASH_CODE_ASSERT ? "teko_assert failed"
                       : message == TEKO_CRASH_CODE_CHECK  ? "teko_check failed"
                                                           : reinterpret_cast<const char*>(message);

    put("\r\n\033[0;31m[CRASH]");
    if(in_isr) {
        put("[ISR ");
        const char* name = teko_port_exception_name(uint8_t(exception & 0xFF));
        if(name) {
            put(name);
        } else {
            put_decimal(exception);
        }
        put("] ");
    } else {
        const char* name = xTaskGetSchedulerState() == taskSCHEDULER_NOT_STARTED ? nullptr : pcTaskGetName(nullptr);
        if(name) {
            put("[");
            put(name);
            put("] ");
        } else {
            put("[main] ");
        }
    }
    put(text);
    for(int i = 0; i < 12; i++) {
        put("\r\n\tr");
        put_decimal(uint64_t(i));
        put(" : ");
        put_hex(__teko_check_registers[i]);
    }
    put("\r\n\tlr : ");
    put_hex(__teko_check_registers[12]);
    if(!in_isr) {
        put("\r\n\tstack watermark: ");
        uint64_t watermark = 0;
        if(xTaskGetSchedulerState() != taskSCHEDULER_NOT_STARTED && xTaskGetCurrentTaskHandle()) {
            watermark = uint64_t(uxTaskGetStackHighWaterMark(nullptr)) * 4;
        }
        put_decimal(watermark);
    }
    if(TekoCrashHeapFigures figures = g_heap_figures.load()) {
        size_t total = 0, free_bytes = 0, minimum = 0;
        figures(&total, &free_bytes, &minimum);
        put("\r\n\t     heap total: ");
        put_decimal(total);
        put("\r\n\t      heap free: ");
        put_decimal(free_bytes);
        put("\r\n\t heap watermark: ");
        put_decimal(minimum);
    }
    put("\r\n\n");

    if(teko_port_crash_reboots()) {
        // A code has become its text by now, which lives in the image like any literal message.
        uintptr_t stored = reinterpret_cast<uintptr_t>(text);
        uintptr_t image_start = 0, image_end = 0;
        teko_port_flash_range(&image_start, &image_end);
        if(stored < image_start || stored > image_end) {
            stored = reinterpret_cast<uintptr_t>(kCheckSerialLogs);
        }
        // The record keeps one 32-bit word, as on the device.
        teko_port_fault_record(uint32_t(stored));
        put("\r\nRebooting system.\r\n");
        put("\033[0m\r\n");
        teko_port_reboot();
    }
    put("\r\nSystem halted. Connect debugger for more info\r\n");
    put("\033[0m\r\n");
    teko_port_debug_break();
    teko_port_halt();
}
