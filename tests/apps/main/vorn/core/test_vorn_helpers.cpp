// The scenes' one-shot call on the app's loop: once, after its interval, and never once cancelled.

#include "vorn_helpers.h"

#include <storage_board.h>

#include <core/kernel.h>

#include <vector>

namespace {

// Keeps the tick of each call of record, so the size of the list tells how often a callback ran
// and its entries tell when.
struct Fired {
    std::vector<uint32_t> ticks;
};

void record(void* context) {
    static_cast<Fired*>(context)->ticks.push_back(teko_get_tick());
}

struct Loop {
    TekoEventLoop* loop;
    RunLater* victim;
};

// Due at 200 ms, so it runs on the loop while the victim's 300 ms are still pending. Clearing the
// pointer shows the test that the cancel really happened.
void cancel_victim(void* context) {
    auto* loop = static_cast<Loop*>(context);
    run_later_cancel(loop->victim);
    loop->victim = nullptr;
}

void stop(void* context) {
    teko_event_loop_stop(static_cast<Loop*>(context)->loop);
}

class RunLaterOnLoop : public board_test::StorageBoard {};

TEST_F(RunLaterOnLoop, CallsOnceAfterTheIntervalAndNotAfterACancel) {
    attach();
    boot([](Storage*) {
        Loop loop = {teko_event_loop_alloc(), nullptr};
        Fired kept, cancelled;
        const uint32_t start = teko_get_tick();
        RunLater* once = run_later(loop.loop, record, &kept, 500);
        loop.victim = run_later(loop.loop, record, &cancelled, 300);
        RunLater* canceller = run_later(loop.loop, cancel_victim, &loop, 200);
        // Ends the blocking run call below. At 1500 ms it leaves room for a call that wrongly
        // repeats every 500 ms to be counted a second time.
        RunLater* stopper = run_later(loop.loop, stop, &loop, 1500);
        teko_event_loop_run(loop.loop);
        ASSERT_EQ(kept.ticks.size(), 1u);
        EXPECT_GE(kept.ticks[0] - start, teko_ms_to_ticks(500));
        EXPECT_LT(kept.ticks[0] - start, teko_ms_to_ticks(600));
        EXPECT_TRUE(cancelled.ticks.empty());
        // The victim is already cancelled, hence its absence from the cleanup below.
        EXPECT_EQ(loop.victim, nullptr);
        // Fired records stay until cancelled.
        for(RunLater* later : {once, canceller, stopper}) run_later_cancel(later);
        teko_event_loop_free(loop.loop);
    });
}

} // namespace
