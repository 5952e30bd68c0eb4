#pragma once

// A shell over a registry of just the commands under test, with a terminal at the other end of its pipe. Call
// from a firmware task of a sim_test::run: the shell and the body run on a TekoThread of their own.

#include "cli_test.h"

#include <cli/cli.h>
#include <core/kernel.h>

#include <functional>
#include <initializer_list>

namespace shell_test {

struct Command {
    const char* name;
    CliCommandExecuteCallback callback;
    CliCommandFlag flags = CliCommandFlagDefault;
    size_t stack_size = 2048;
};

struct Context {
    std::vector<Command> commands;
    std::function<void(cli_test::Terminal&)> body;
};

inline void with_shell(std::initializer_list<Command> commands, std::function<void(cli_test::Terminal&)> body) {
    Context context{commands, std::move(body)};
    TekoThread* thread = teko_thread_alloc_ex(
        "ShellTest", 8192,
        [](void* raw) -> int32_t {
            auto* context = static_cast<Context*>(raw);
            CliRegistry* registry = cli_registry_alloc();
            for(const Command& command : context->commands)
                cli_registry_add_command_ex(registry, command.name, command.flags, command.callback, nullptr,
                                            command.stack_size);
            PipeSideBundle bundle = pipe_alloc(8192, 1);
            CliShell* shell = cli_shell_alloc([](void*) {}, nullptr, bundle.bobs_side, registry, nullptr);
            cli_shell_free_pipe_on_exit(shell);
            cli_shell_start(shell);
            cli_test::Terminal terminal(bundle.alices_side);
            teko_delay_ms(20);
            terminal.take();
            context->body(terminal);
            pipe_free(bundle.alices_side);
            cli_shell_join(shell);
            cli_shell_free(shell);
            cli_registry_free(registry);
            return 0;
        },
        &context);
    teko_thread_start(thread);
    teko_thread_join(thread);
    teko_thread_free(thread);
}

} // namespace shell_test
