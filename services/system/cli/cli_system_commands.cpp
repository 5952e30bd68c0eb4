#include "cli_commands.h"

#include <core/kernel.h>
#include <core/log.h>
#include <core/memmgr.h>
#include <core/memmgr_heap.h>
#include <core/thread_list.h>

#include <cstdio>

namespace {

constexpr uint32_t kLogPollMs = 100;

struct Uptime {
    uint32_t days, hours, minutes, seconds;
};

Uptime uptime_of(uint32_t tick) {
    const uint32_t frequency = teko_kernel_get_tick_frequency();
    const uint32_t total = frequency ? tick / frequency : 0;
    return {total / 86400, total / 3600 % 24, total / 60 % 60, total % 60};
}

// The log reaches the pipe from whichever thread logs, the TCP/IP thread that drains this pipe included: it
// never waits for room, and what does not fit is dropped.
void log_to_pipe(const uint8_t* data, size_t size, void* context) {
    auto* pipe = static_cast<PipeSide*>(context);
    const size_t room = pipe_spaces_available(pipe);
    if(room == 0 || pipe_state(pipe) == PipeStateBroken) return;
    pipe_send(pipe, data, size < room ? size : room);
}

void print_log_levels() {
    printf("<log> — start logging using the current level from the system settings\r\n");
    printf("<log error> — only critical errors and other important messages\r\n");
    printf("<log warn> — non-critical errors and warnings including <log error>\r\n");
    printf("<log info> — non-critical information including <log warn>\r\n");
    printf("<log default> — the default system log level (equivalent to <log info>)\r\n");
    printf("<log debug> — debug information including <log info> (may impact system performance)\r\n");
    printf("<log trace> — system traces including <log debug> (may impact system performance)\r\n");
}

} // namespace

extern "C" {

void cli_command_echo(PipeSide*, TekoString* args, void*) {
    printf("%s\r\n", teko_string_get_cstr(args));
}

void cli_command_uptime(PipeSide*, TekoString*, void*) {
    const Uptime up = uptime_of(teko_get_tick());
    printf("Uptime: %02lud %02luh %02lum %02lus", (unsigned long)up.days, (unsigned long)up.hours,
           (unsigned long)up.minutes, (unsigned long)up.seconds);
}

void cli_command_free(PipeSide*, TekoString*, void*) {
    printf("Free heap size: %zu\r\n", memmgr_get_free_heap());
    printf("Total heap size: %zu\r\n", memmgr_get_total_heap());
    printf("Minimum heap size: %zu\r\n", memmgr_get_minimum_free_heap());
    printf("Maximum heap block: %zu\r\n", memmgr_heap_get_max_free_block());
    printf("Pool free: %zu\r\n", memmgr_pool_get_free());
    printf("Maximum pool block: %zu\r\n", memmgr_pool_get_max_block());
}

void cli_command_free_blocks(PipeSide*, TekoString*, void*) {
    memmgr_heap_printf_free_blocks();
}

void cli_command_top(PipeSide* pipe, TekoString* args, void*) {
    int interval = 1000;
    args_read_int_and_trim(args, &interval);
    TekoThreadList* list = teko_thread_list_alloc();
    while(!cli_is_pipe_broken_or_is_etx_next_char(pipe)) {
        const uint32_t tick = teko_get_tick();
        teko_thread_enumerate(list);
        if(interval > 0) printf("\e[1;1H");
        const Uptime up = uptime_of(tick);
        printf("Threads: %zu, ISR Time: %0.2f%%, Uptime: %luh%lum%lus\e[0K\r\n", teko_thread_list_size(list),
               double(teko_thread_list_get_isr_time(list)) * 100.0, (unsigned long)(up.days * 24 + up.hours),
               (unsigned long)up.minutes, (unsigned long)up.seconds);
        printf("Heap: total %zu, free %zu, minimum %zu, max block %zu\e[0K\r\n\e[0K\r\n", memmgr_get_total_heap(),
               memmgr_get_free_heap(), memmgr_get_minimum_free_heap(), memmgr_heap_get_max_free_block());
        printf("%-17s %-20s %-10s %5s %12s %6s %10s %7s %5s\e[0K\r\n", "AppID", "Name", "State", "Prio", "Stack start",
               "Stack", "Stack Min", "Heap", "%CPU");
        for(size_t i = 0; i < teko_thread_list_size(list); i++) {
            const TekoThreadListItem* item = teko_thread_list_get_at(list, i);
            printf("%-17s %-20s %-10s %5d   0x%08lx %6lu %10lu %7zu %5.1f\e[0K\r\n", item->app_id ? item->app_id : "",
                   item->name ? item->name : "", item->state ? item->state : "", int(item->priority),
                   (unsigned long)item->stack_address, (unsigned long)item->stack_size,
                   (unsigned long)item->stack_min_free, item->heap, double(item->cpu));
        }
        printf("\e[0J");
        fflush(stdout);
        if(interval <= 0) break;
        teko_delay_ms(uint32_t(interval));
    }
    teko_thread_list_free(list);
}

void cli_command_log(PipeSide* pipe, TekoString* args, void*) {
    const TekoLogLevel previous = teko_log_get_level();
    bool changed = false;
    if(!teko_string_empty(args)) {
        TekoLogLevel level;
        if(!teko_log_level_from_string(teko_string_get_cstr(args), &level)) {
            print_log_levels();
            return;
        }
        teko_log_set_level(level);
        changed = true;
    }
    const char* name = "unknown";
    teko_log_level_to_string(teko_log_get_level(), &name);
    printf("Current log level: %s\r\n", name);
    printf("Use <log ?> to list available log levels\r\n");
    printf("Press CTRL+C to stop...\r\n");
    fflush(stdout);
    const TekoLogHandler handler = {log_to_pipe, pipe};
    teko_log_add_handler(handler);
    while(!cli_is_pipe_broken_or_is_etx_next_char(pipe)) teko_delay_ms(kLogPollMs);
    teko_log_remove_handler(handler);
    if(changed) teko_log_set_level(previous);
}

} // extern "C"
