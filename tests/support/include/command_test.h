#pragma once

// Runs one command callback the way the shell does: on a thread of its own, standard output and input on a
// pipe, with the argument text; returns everything it printed. Call from a task. With `hang_up`, the caller's
// side goes 100 ms after the input was sent, as when the operator's connection drops; what the command
// printed until then is returned.

#include <containers/pipe.h>
#include <core/kernel.h>
#include <core/teko_string.h>
#include <core/thread.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace sim_test {

using CommandCallback = void (*)(PipeSide* pipe, TekoString* args, void* context);

inline std::string run_command(CommandCallback callback, const char* args, const std::string& input = "",
                               bool hang_up = false, uint32_t stack = 4096) {
    PipeSideBundle pipe = pipe_alloc(1024, 1);
    struct Call {
        CommandCallback callback;
        PipeSide* side;
        TekoString* args;
    } call = {callback, pipe.bobs_side, teko_string_alloc_set_str(args)};
    TekoThread* thread = teko_thread_alloc_ex(
        "Command", stack,
        [](void* context) -> int32_t {
            auto* c = static_cast<Call*>(context);
            pipe_install_as_stdio(c->side);
            c->callback(c->side, c->args, nullptr);
            fflush(stdout);
            teko_thread_set_stdout_callback(nullptr, nullptr);
            return 0;
        },
        &call);
    teko_thread_start(thread);
    if(!input.empty()) pipe_send(pipe.alices_side, input.data(), input.size());
    std::string out;
    char buffer[256];
    if(hang_up) {
        teko_delay_ms(100);
        while(size_t n = std::min(pipe_bytes_available(pipe.alices_side), sizeof(buffer))) {
            out.append(buffer, pipe_receive(pipe.alices_side, buffer, n));
        }
        pipe_free(pipe.alices_side);
        teko_thread_join(thread);
        teko_thread_free(thread);
        pipe_free(pipe.bobs_side);
        teko_string_free(call.args);
        return out;
    }
    while(teko_thread_get_state(thread) != TekoThreadStateStopped || pipe_bytes_available(pipe.alices_side) > 0) {
        size_t n = std::min(pipe_bytes_available(pipe.alices_side), sizeof(buffer));
        if(n == 0) {
            teko_delay_ms(1);
            continue;
        }
        out.append(buffer, pipe_receive(pipe.alices_side, buffer, n));
    }
    teko_thread_join(thread);
    teko_thread_free(thread);
    pipe_free(pipe.bobs_side);
    pipe_free(pipe.alices_side);
    teko_string_free(call.args);
    return out;
}

} // namespace sim_test
