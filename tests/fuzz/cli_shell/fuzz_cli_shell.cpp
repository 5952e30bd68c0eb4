// Outside input of the TCP command line: any bytes typed into a shell, through the key decoder, the line
// editor, history, completion and command execution. A crash, a fatal check or a hang is a finding.

#include <cli/cli.h>

#include <cli_test.h>

#include <core/log.h>
#include <core/record.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

void motd(void*) {}

void say(PipeSide*, TekoString* args, void*) {
    printf("[%s]", teko_string_get_cstr(args));
}

// Reads standard input until Ctrl+C or a broken pipe, as looping commands do.
void loop(PipeSide* pipe, TekoString*, void*) {
    while(!cli_is_pipe_broken_or_is_etx_next_char(pipe)) teko_delay_ms(5);
}

void init_once() {
    static bool done = false;
    if(done) return;
    done = true;
    teko_log_init();
    teko_thread_init();
    teko_record_init();
    teko_log_set_level(TekoLogLevelNone);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    init_once();
    const std::string input(reinterpret_cast<const char*>(data), size);
    cli_test::run_on_thread([&] {
        CliRegistry* registry = cli_registry_alloc();
        cli_registry_add_command(registry, "say", CliCommandFlagDefault, say, nullptr);
        cli_registry_add_command(registry, "stats", CliCommandFlagDefault, say, nullptr);
        cli_registry_add_command(registry, "status", CliCommandFlagDefault, say, nullptr);
        cli_registry_add_command(registry, "loop", CliCommandFlagDefault, loop, nullptr);
        PipeSideBundle bundle = pipe_alloc(8192, 1);
        CliShell* shell = cli_shell_alloc(motd, nullptr, bundle.bobs_side, registry, nullptr);
        cli_shell_free_pipe_on_exit(shell);
        cli_shell_start(shell);
        PipeSide* user = bundle.alices_side;
        // The terminal keeps reading, so the shell never waits on a full pipe.
        bool typed = false;
        sim_test::spawn("Drain", TekoThreadPriorityNormal, [&] {
            char buffer[512];
            while(!typed || pipe_bytes_available(user)) {
                if(pipe_bytes_available(user)) {
                    pipe_receive(user, buffer, std::min(sizeof(buffer), pipe_bytes_available(user)));
                } else {
                    teko_delay_ms(1);
                }
            }
        });
        for(size_t at = 0; at < input.size() && pipe_state(user) == PipeStateOpen; at += 64) {
            pipe_send(user, input.data() + at, std::min<size_t>(64, input.size() - at));
            teko_delay_ms(2);
        }
        teko_delay_ms(50);
        typed = true;
        teko_delay_ms(20);
        pipe_free(user);
        cli_shell_join(shell);
        cli_shell_free(shell);
        cli_registry_free(registry);
    });
    return 0;
}
