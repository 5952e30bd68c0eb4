#pragma once

// Command-line tests: a body on a firmware thread, and a terminal on one side of a pipe that types bytes and
// collects what comes back.

#include <containers/pipe.h>
#include <core/kernel.h>
#include <core/thread.h>
#include <core/thread_reaper.h>

#include "sim_test.h"

#include <functional>
#include <string>
#include <string_view>

namespace cli_test {

/** Runs `body` on a TekoThread (stdio and event loops need one) with a reaper, in virtual time. */
inline void run_on_thread(std::function<void()> body, const sim_test::Options& options = {},
                          uint32_t stack_size = 16384) {
    sim_test::run(
        [&] {
            sim_test::spawn("Init", TekoThreadPriorityHighest, [] {
                for(;;) teko_thread_scrub_one(TekoWaitForever);
            });
            TekoThread* thread = teko_thread_alloc_ex(
                "Test", stack_size,
                [](void* context) -> int32_t {
                    (*static_cast<std::function<void()>*>(context))();
                    return 0;
                },
                &body);
            teko_thread_start(thread);
            teko_thread_join(thread);
            teko_thread_free(thread);
        },
        options);
}

/** The user's end of a shell's pipe. */
class Terminal {
  public:
    explicit Terminal(PipeSide* side) : side_(side) {}

    /** Sends the bytes and lets the system settle for `settle_ms` of virtual time. */
    void type(std::string_view bytes, uint32_t settle_ms = 50) {
        pipe_send(side_, bytes.data(), bytes.size());
        teko_delay_ms(settle_ms);
    }

    /** Everything received since the last take. */
    std::string take() {
        std::string out;
        char buffer[256];
        while(size_t waiting = pipe_bytes_available(side_)) {
            const size_t got = pipe_receive(side_, buffer, waiting < sizeof(buffer) ? waiting : sizeof(buffer));
            out.append(buffer, got);
            if(got == 0) break;
        }
        return out;
    }

    /** Types and returns what came back. */
    std::string exchange(std::string_view bytes, uint32_t settle_ms = 50) {
        take();
        type(bytes, settle_ms);
        return take();
    }

    PipeSide* side() const { return side_; }

  private:
    PipeSide* side_;
};

} // namespace cli_test
