// Cost of the event loop's paths: dispatching a ready object, a wake from another thread and back, timer
// requests applied per turn, pending callbacks; against the kernel's bare queue round trip.

#include <core/event_loop.h>
#include <core_test.h>
#include <core/event_loop_timer.h>
#include <core/log.h>
#include <core/message_queue.h>
#include <core/semaphore.h>
#include <core/thread.h>
#include <core/thread_reaper.h>

#include <sim_kernel.h>
#include <sim_test.h>

#include <benchmark/benchmark.h>

#include <functional>
#include <sched.h>

namespace {

// Measures the event loop from within: each benchmark builds a loop on a kernel thread, and a
// callback of that loop or a peer thread advances the benchmark's state, so one iteration is one
// pass through the path under test. When the iterations are used up the loop is stopped, its run
// call returns and the objects are freed on the same thread. The CPU is read once and kept, so the
// benchmarks share one core and thread switches are not mixed with moves between cores.
int bench_cpu() {
    static const int cpu = sched_getcpu();
    return cpu;
}

// The core is set up first, then bound to the CPU, and only then does the body start, so the whole
// measurement runs under that binding.
void on_loop_thread(std::function<void()> body) {
    sim_test::init_core_once();
    sim_kernel_set_cpu_affinity(bench_cpu());
    sim_test::run_on_thread(body, "Loop");
}

// A callback gets a single pointer, so what it needs travels together. The struct lives on the
// stack of the body, which stays in run while callbacks use it; timer is null where a benchmark
// has none.
struct Bench {
    benchmark::State* state;
    TekoEventLoop* loop;
    TekoEventLoopTimer* timer;
};

// One message always waiting: every turn dispatches it once (level still holds, queued again).
void BM_LoopDispatchReadyObject(benchmark::State& state) {
    on_loop_thread([&] {
        TekoEventLoop* loop = teko_event_loop_alloc();
        TekoMessageQueue* queue = teko_message_queue_alloc(1, sizeof(uint32_t));
        uint32_t value = 0;
        teko_message_queue_put(queue, &value, 0);
        Bench bench{&state, loop, nullptr};
        teko_event_loop_subscribe_message_queue(
            loop, queue, TekoEventLoopEventIn,
            [](TekoEventLoopObject, void* context) {
                auto* b = static_cast<Bench*>(context);
                // The loop owns the control flow, so KeepRunning takes the place of the usual for:
                // the first call starts the clock, and the one that returns false ends the run.
                // The message is never taken out, so the queue stays ready.
                if(!b->state->KeepRunning()) teko_event_loop_stop(b->loop);
            },
            &bench);
        teko_event_loop_run(loop);
        // The subscription goes first, while both the loop and the queue still exist.
        teko_event_loop_unsubscribe(loop, queue);
        teko_event_loop_free(loop);
        teko_message_queue_free(queue);
    });
}
BENCHMARK(BM_LoopDispatchReadyObject)->UseRealTime();

// A peer thread puts a message, the loop's callback takes it and answers through a semaphore.
void BM_LoopWakeRoundTrip(benchmark::State& state) {
    on_loop_thread([&] {
        TekoEventLoop* loop = teko_event_loop_alloc();
        TekoMessageQueue* queue = teko_message_queue_alloc(1, sizeof(uint32_t));
        TekoSemaphore* answer = teko_semaphore_alloc(1, 0);
        teko_event_loop_subscribe_message_queue(
            loop, queue, TekoEventLoopEventIn,
            [](TekoEventLoopObject object, void* context) {
                uint32_t value;
                // A timeout of 0 is enough, as the callback runs because a message is there.
                // Taking it empties the queue, so the next dispatch needs a new put.
                teko_message_queue_get(static_cast<TekoMessageQueue*>(object), &value, 0);
                teko_semaphore_release(static_cast<TekoSemaphore*>(context));
            },
            answer);
        // Here the peer counts the iterations. It waits for the answer before the next put, so
        // only one message is on its way at a time.
        sim_test::spawn("Peer", TekoThreadPriorityNormal, [&] {
            uint32_t value = 0;
            for(auto _ : state) {
                teko_message_queue_put(queue, &value, TekoWaitForever);
                teko_semaphore_acquire(answer, TekoWaitForever);
            }
            // The last answer has been taken by now, so no message is left behind when the loop
            // stops.
            teko_event_loop_stop(loop);
        });
        teko_event_loop_run(loop);
        teko_event_loop_unsubscribe(loop, queue);
        teko_event_loop_free(loop);
        teko_message_queue_free(queue);
        teko_semaphore_free(answer);
    });
}
BENCHMARK(BM_LoopWakeRoundTrip)->UseRealTime();

// A timer restarted from its own callback: a request queued, applied and expired in every turn.
void BM_LoopTimerRestart(benchmark::State& state) {
    on_loop_thread([&] {
        TekoEventLoop* loop = teko_event_loop_alloc();
        Bench bench{&state, loop, nullptr};
        // The callback needs the timer that this call returns, so it gets the address of bench and
        // the field is filled before the first start.
        bench.timer = teko_event_loop_timer_alloc(
            loop,
            [](void* context) {
                auto* b = static_cast<Bench*>(context);
                if(b->state->KeepRunning()) {
                    teko_event_loop_timer_start(b->timer, 0);
                } else {
                    teko_event_loop_stop(b->loop);
                }
            },
            TekoEventLoopTimerTypeOnce, &bench);
        teko_event_loop_timer_start(bench.timer, 0);
        teko_event_loop_run(loop);
        teko_event_loop_timer_free(bench.timer);
        teko_event_loop_free(loop);
    });
}
BENCHMARK(BM_LoopTimerRestart)->UseRealTime();

// Many timers active: the cost of sorted insertion grows with the list.
void BM_LoopTimerInsertAmongOthers(benchmark::State& state) {
    on_loop_thread([&] {
        TekoEventLoop* loop = teko_event_loop_alloc();
        std::vector<TekoEventLoopTimer*> others;
        for(int64_t i = 0; i < state.range(0); i++) {
            others.push_back(teko_event_loop_timer_alloc(
                loop, [](void*) {}, TekoEventLoopTimerTypeOnce, nullptr));
            // Long periods, each a little longer than the one before: with 10 timers they run from
            // 100000 to 100009, so they stay active while the measured timer restarts with 0.
            teko_event_loop_timer_start(others.back(), uint32_t(100000 + i));
        }
        Bench bench{&state, loop, nullptr};
        bench.timer = teko_event_loop_timer_alloc(
            loop,
            [](void* context) {
                auto* b = static_cast<Bench*>(context);
                if(b->state->KeepRunning()) {
                    teko_event_loop_timer_start(b->timer, 0);
                } else {
                    teko_event_loop_stop(b->loop);
                }
            },
            TekoEventLoopTimerTypeOnce, &bench);
        teko_event_loop_timer_start(bench.timer, 0);
        teko_event_loop_run(loop);
        teko_event_loop_timer_free(bench.timer);
        for(auto* t : others) teko_event_loop_timer_free(t);
        teko_event_loop_free(loop);
    });
    state.counters["timers"] = double(state.range(0));
}
BENCHMARK(BM_LoopTimerInsertAmongOthers)->Arg(10)->Arg(100)->UseRealTime();

// A pending callback that pends itself again: the FIFO and the Pending wake per turn.
void BM_LoopPendCallback(benchmark::State& state) {
    on_loop_thread([&] {
        TekoEventLoop* loop = teko_event_loop_alloc();
        Bench bench{&state, loop, nullptr};
        // Static, so that the lambda can name itself without a capture; with a capture it would
        // not convert to a plain function pointer.
        static void (*again)(void*) = [](void* context) {
            auto* b = static_cast<Bench*>(context);
            if(b->state->KeepRunning()) {
                teko_event_loop_pend_callback(b->loop, again, b);
            } else {
                teko_event_loop_stop(b->loop);
            }
        };
        // Queued before the loop runs, so the first turn already finds a callback; from then on
        // each one queues the next.
        teko_event_loop_pend_callback(loop, again, &bench);
        teko_event_loop_run(loop);
        teko_event_loop_free(loop);
    });
}
BENCHMARK(BM_LoopPendCallback)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
