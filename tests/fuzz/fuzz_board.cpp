#include "fuzz_board.h"

#include <sim_context.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace fuzz {
namespace {

struct Board {
    std::mutex mutex;
    std::condition_variable changed;
    const std::function<void()>* work = nullptr;
    bool quit = false;
    std::thread host;
};

Board& board() {
    static Board* instance = new Board(); // outlives the exit handler
    return *instance;
}

// Waits for the next piece of work on the host side of the task; the task makes a kernel call at least every
// few milliseconds, so a fuzzer that pauses between inputs is not taken for a stalled task.
const std::function<void()>* next_work() {
    Board& b = board();
    for(;;) {
        {
            SimContextScope host(SimContextHost);
            std::unique_lock<std::mutex> lock(b.mutex);
            b.changed.wait_for(lock, std::chrono::milliseconds(20), [&] { return b.work || b.quit; });
            if(b.quit) return nullptr;
            if(b.work) return b.work;
        }
        taskYIELD();
    }
}

void finish_work() {
    Board& b = board();
    SimContextScope host(SimContextHost);
    std::lock_guard<std::mutex> lock(b.mutex);
    b.work = nullptr;
    b.changed.notify_all();
}

void stop_board() {
    Board& b = board();
    {
        std::lock_guard<std::mutex> lock(b.mutex);
        b.quit = true;
        b.changed.notify_all();
    }
    if(b.host.joinable()) b.host.join();
}

} // namespace

void run_on_board(const std::function<void()>& setup, const std::function<void()>& work,
                  const sim_test::Options& options, const std::function<void()>& early) {
    Board& b = board();
    if(!b.host.joinable()) {
        b.host = std::thread([setup, options, early] {
            if(early) early();
            sim_test::run(
                [setup] {
                    setup();
                    while(const std::function<void()>* next = next_work()) {
                        (*next)();
                        finish_work();
                    }
                },
                options);
        });
        std::atexit(stop_board);
    }
    std::unique_lock<std::mutex> lock(b.mutex);
    b.work = &work;
    b.changed.notify_all();
    b.changed.wait(lock, [&] { return b.work == nullptr; });
}

} // namespace fuzz
