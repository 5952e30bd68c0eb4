#include "cli_shell_i.h"

#include <core/check.h>
#include <core/log.h>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kTag = "CliShell";
constexpr uint32_t kShellStackSize = 4096;
constexpr uint32_t kApiQueueDepth = 4;
constexpr uint32_t kAnsiTimeoutMs = 10;
constexpr const char kManualAddress[] = "https://docs.kestrin.example/cli";

std::atomic<const CliAppGuard*> g_app_guard{nullptr};

CliShellLine* line_of(CliShell* shell) {
    return static_cast<CliShellLine*>(shell->components[CliShellComponentLine]);
}

CliShellCompletions* completions_of(CliShell* shell) {
    return static_cast<CliShellCompletions*>(shell->components[CliShellComponentCompletions]);
}

const CliShellKeyComboSet* const kComponentSets[CliShellComponentCount] = {
    &cli_shell_completions_key_combo_set,
    &cli_shell_line_key_combo_set,
};

void dispatch(CliShell* shell, CliAnsiParserResult result) {
    if(!result.is_done || result.result.key == CliKeyUnrecognized) return;
    const CliKeyCombo combo = result.result;
    for(size_t i = 0; i < CliShellComponentCount; i++) {
        const CliShellKeyComboSet* set = kComponentSets[i];
        void* component = shell->components[i];
        bool handled = false;
        bool matched = false;
        for(size_t r = 0; r < set->count; r++) {
            if(set->records[r].combo.modifiers == combo.modifiers && set->records[r].combo.key == combo.key) {
                matched = true;
                handled = set->records[r].action(combo, component);
                break;
            }
        }
        if(!handled && set->fallback) handled = set->fallback(combo, component);
        (void)matched;
        if(handled) return;
    }
}

void on_data_arrived(PipeSide*, void* context);
void on_pipe_broken(PipeSide*, void* context);

void install_pipe(CliShell* shell) {
    pipe_install_as_stdio(shell->pipe);
    pipe_attach_to_event_loop(shell->pipe, shell->event_loop);
    pipe_set_callback_context(shell->pipe, shell);
    pipe_set_data_arrived_callback(shell->pipe, on_data_arrived, TekoEventLoopEvent(0));
    pipe_set_broken_callback(shell->pipe, on_pipe_broken, TekoEventLoopEvent(0));
}

void remove_pipe(CliShell* shell) {
    pipe_detach_from_event_loop(shell->pipe);
    teko_thread_set_stdout_callback(nullptr, nullptr);
    teko_thread_set_stdin_callback(nullptr, nullptr);
}

void on_data_arrived(PipeSide*, void* context) {
    auto* shell = static_cast<CliShell*>(context);
    teko_event_loop_timer_start(shell->ansi_parsing_timer, kAnsiTimeoutMs);
    char c = 0;
    teko_check(teko_thread_stdin_read(&c, 1, 0) == 1);
    // Terminals end a line with CR, LF (nc on a terminal in line mode) or both: each is one Enter.
    const bool after_cr = shell->after_cr;
    shell->after_cr = c == CliKeyCR;
    if(c == CliKeyLF) {
        if(after_cr) return;
        c = CliKeyCR;
    }
    dispatch(shell, cli_ansi_parser_feed(shell->ansi_parser, c));
}

void on_pipe_broken(PipeSide* pipe, void* context) {
    auto* shell = static_cast<CliShell*>(context);
    if(pipe_bytes_available(pipe) == 0) teko_event_loop_stop(shell->event_loop);
}

void on_ansi_timeout(void* context) {
    auto* shell = static_cast<CliShell*>(context);
    dispatch(shell, cli_ansi_parser_feed_timeout(shell->ansi_parser));
}

void print_notification(CliShell* shell, const TekoString* text) {
    const char* prompt = shell->prompt ? shell->prompt : "notification";
    printf("\e[1G");
    const char* piece = teko_string_get_cstr(text);
    for(;;) {
        const char* end = strstr(piece, "\r\n");
        const int length = end ? int(end - piece) : int(strlen(piece));
        printf("\e[96m[%s]\e[0m %.*s\e[0m\e[0K\r\n", prompt, length, piece);
        if(!end) break;
        piece = end + 2;
    }
    fflush(stdout);
    cli_shell_line_full_rerender(line_of(shell));
    cli_shell_completions_full_rerender(completions_of(shell));
}

void on_api_request(TekoEventLoopObject, void* context) {
    auto* shell = static_cast<CliShell*>(context);
    CliShellApiRequest request;
    teko_check(teko_message_queue_get(shell->api_queue, &request, 0) == TekoStatusOk);
    if(request.type == CliShellApiRequestTypeNotification) print_notification(shell, request.text);
    api_lock_unlock(request.api_lock);
}

struct CommandThreadData {
    CliRegistryCommand* command;
    PipeSide* pipe;
    TekoString* args;
};

int32_t command_thread(void* context) {
    auto* data = static_cast<CommandThreadData*>(context);
    if(!(data->command->flags & CliCommandFlagDontAttachStdio)) pipe_install_as_stdio(data->pipe);
    data->command->execute_callback(data->pipe, data->args, data->command->context);
    fflush(stdout);
    return 0;
}

int32_t shell_thread(void* context) {
    auto* shell = static_cast<CliShell*>(context);
    if(pipe_state(shell->pipe) == PipeStateBroken) {
        // The other side is gone already (a connection reset before this thread ran): the side is still ours.
        if(shell->free_pipe_on_exit) {
            pipe_free(shell->pipe);
            shell->pipe = nullptr;
        }
        return 0;
    }

    shell->registries[1] = cli_registry_alloc();
    cli_registry_add_command(shell->registries[1], "help", CliCommandFlagUseShellThread, cli_command_help, shell);
    cli_registry_add_command(shell->registries[1], "?", CliCommandFlagUseShellThread, cli_command_help, shell);
    cli_registry_add_command(shell->registries[1], "exit", CliCommandFlagUseShellThread, cli_command_exit, shell);
    CliShellLine* line = cli_shell_line_alloc(shell);
    shell->components[CliShellComponentLine] = line;
    shell->components[CliShellComponentCompletions] = cli_shell_completions_alloc(shell->registries, shell, line);
    shell->ansi_parser = cli_ansi_parser_alloc();
    shell->event_loop = teko_event_loop_alloc();
    shell->ansi_parsing_timer =
        teko_event_loop_timer_alloc(shell->event_loop, on_ansi_timeout, TekoEventLoopTimerTypeOnce, shell);
    teko_event_loop_subscribe_message_queue(shell->event_loop, shell->api_queue, TekoEventLoopEventIn, on_api_request,
                                            shell);
    install_pipe(shell);

    TEKO_LOG_D(kTag, "Started");
    shell->motd(shell->callback_context);
    cli_shell_line_prompt(line);

    teko_event_loop_run(shell->event_loop);

    TEKO_LOG_D(kTag, "Stopped");
    teko_event_loop_unsubscribe(shell->event_loop, shell->api_queue);
    cli_shell_completions_free(completions_of(shell));
    cli_shell_line_free(line);
    shell->components[CliShellComponentCompletions] = nullptr;
    shell->components[CliShellComponentLine] = nullptr;
    remove_pipe(shell);
    teko_event_loop_timer_free(shell->ansi_parsing_timer);
    shell->ansi_parsing_timer = nullptr;
    teko_event_loop_free(shell->event_loop);
    shell->event_loop = nullptr;
    cli_ansi_parser_free(shell->ansi_parser);
    shell->ansi_parser = nullptr;
    cli_registry_free(shell->registries[1]);
    shell->registries[1] = nullptr;
    if(shell->free_pipe_on_exit) {
        pipe_free(shell->pipe);
        shell->pipe = nullptr;
    }
    return 0;
}

void print_name(const char* name, const CliRegistryCommand*, void* context) {
    auto* count = static_cast<size_t*>(context);
    printf("%-30s", name);
    if(++*count % 3 == 0) printf("\r\n");
}

} // namespace

extern "C" {

void cli_set_app_guard(const CliAppGuard* guard) {
    teko_check(!guard || (guard->acquire && guard->release));
    g_app_guard.store(guard);
}

CliShell* cli_shell_alloc(CliShellMotd motd, void* context, PipeSide* pipe, CliRegistry* registry,
                          const CliCommandExternalConfig* ext_config) {
    teko_check(motd);
    teko_check(pipe);
    teko_check(registry);
    auto* shell = new CliShell{};
    shell->motd = motd;
    shell->callback_context = context;
    shell->registries[0] = registry;
    shell->ext_config = ext_config;
    shell->pipe = pipe;
    shell->api_queue = teko_message_queue_alloc(kApiQueueDepth, sizeof(CliShellApiRequest));
    shell->thread = teko_thread_alloc_ex("CliShell", kShellStackSize, shell_thread, shell);
    return shell;
}

void cli_shell_free(CliShell* shell) {
    teko_check(shell);
    teko_message_queue_free(shell->api_queue);
    teko_thread_free(shell->thread);
    delete shell;
}

void cli_shell_set_prompt(CliShell* shell, const char* prompt) {
    teko_check(shell);
    teko_check(teko_thread_get_state(shell->thread) == TekoThreadStateStopped);
    shell->prompt = prompt;
}

void cli_shell_free_pipe_on_exit(CliShell* shell) {
    teko_check(shell);
    teko_check(teko_thread_get_state(shell->thread) == TekoThreadStateStopped);
    shell->free_pipe_on_exit = true;
}

void cli_shell_start(CliShell* shell) {
    teko_check(shell);
    teko_thread_start(shell->thread);
}

void cli_shell_join(CliShell* shell) {
    teko_check(shell);
    teko_thread_join(shell->thread);
}

const char* cli_shell_get_prompt(CliShell* shell) {
    teko_check(shell);
    return shell->prompt;
}

void cli_shell_notification_print(CliShell* shell, TekoString* text) {
    teko_check(shell);
    teko_check(text);
    CliShellApiRequest request = {CliShellApiRequestTypeNotification, api_lock_alloc_locked(), text};
    // A full queue only means other notifiers are ahead: wait for a slot rather than stop the system.
    teko_check(teko_message_queue_put(shell->api_queue, &request, TekoWaitForever) == TekoStatusOk);
    api_lock_wait_unlock_and_free(request.api_lock);
}

void cli_shell_execute_command(CliShell* shell, TekoString* command_line) {
    teko_check(shell);
    teko_check(command_line);
    TekoString* word = teko_string_alloc();
    TekoString* args = teko_string_alloc();
    const size_t space = teko_string_search_char(command_line, ' ', 0);
    if(space == TEKO_STRING_NOT_FOUND) {
        teko_string_set(word, command_line);
    } else {
        teko_string_set_n(word, command_line, 0, space);
        teko_string_set_n(args, command_line, space + 1, teko_string_size(command_line) - space - 1);
    }

    CliRegistryCommand command;
    const bool found = cli_registry_get_command(shell->registries[0], word, &command) ||
                       cli_registry_get_command(shell->registries[1], word, &command);
    const CliAppGuard* guard = (found && (command.flags & CliCommandFlagParallelUnsafe)) ? g_app_guard.load() : nullptr;
    if(!found) {
        printf("\e[31mcould not find command `%s`, try `help`\e[0m", teko_string_get_cstr(word));
    } else if(guard && !guard->acquire(guard->context)) {
        printf("\e[31mthis command cannot be run while an application is open\e[0m");
    } else if(command.run_semaphore && teko_semaphore_acquire(command.run_semaphore, 0) != TekoStatusOk) {
        if(guard) guard->release(guard->context);
        printf("\e[31mcommand `%s` can only be run once, try closing other instances of the CLI shell\e[0m",
               teko_string_get_cstr(word));
    } else {
        if(command.flags & CliCommandFlagUseShellThread) {
            command.execute_callback(shell->pipe, args, command.context);
        } else {
            fflush(stdout);
            remove_pipe(shell);
            CommandThreadData data = {&command, shell->pipe, args};
            TekoThread* thread =
                teko_thread_alloc_ex(teko_string_get_cstr(word), uint32_t(command.stack_depth), command_thread, &data);
            teko_thread_start(thread);
            teko_thread_join(thread);
            teko_thread_free(thread);
            install_pipe(shell);
        }
        if(command.run_semaphore) teko_semaphore_release(command.run_semaphore);
        if(guard) guard->release(guard->context);
    }
    fflush(stdout);
    teko_string_free(args);
    teko_string_free(word);
}

} // extern "C"

void cli_command_help(PipeSide*, TekoString*, void* context) {
    auto* shell = static_cast<CliShell*>(context);
    printf("Available commands:\r\n\e[32m");
    size_t count = 0;
    for(CliRegistry* registry : shell->registries) {
        cli_registry_lock(registry);
        cli_registry_walk(registry, print_name, &count);
        cli_registry_unlock(registry);
    }
    printf("\e[0m\r\nFind out more: %s", kManualAddress);
}

void cli_command_exit(PipeSide*, TekoString*, void* context) {
    auto* shell = static_cast<CliShell*>(context);
    cli_shell_line_set_about_to_exit(line_of(shell));
    teko_event_loop_stop(shell->event_loop);
}
