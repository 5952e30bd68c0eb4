/*
 * Times one round trip per iteration between the benchmark's own task and a peer task in the
 * simulator. Three mechanisms are compared: a queue with an API lock, thread flags and a pair of
 * queues. Each benchmark enters sim_test::run, spawns a peer that answers in an endless loop, and
 * then lets the benchmark state drive the requests. The two sides strictly alternate, so a queue
 * of depth one never holds back a put for long.
 */
#include <core/api_lock.h>
#include <core/message_queue.h>
#include <core/thread.h>

#include <sim_test.h>

#include <benchmark/benchmark.h>

namespace {

struct Request {
    TekoApiLock lock;
    uint32_t value;
};

// A synchronous call into a service: post the request, wait for bit 0 of the lock, free the lock.
void BM_ApiLockCall(benchmark::State& state) {
    sim_test::run([&] {
        TekoMessageQueue* inbox = teko_message_queue_alloc(1, sizeof(Request));
        sim_test::spawn("Service", 17, [&] {
            for(;;) {
                Request request;
                teko_message_queue_get(inbox, &request, TekoWaitForever);
                // Unlocking is the whole answer: the caller's wait ends here, and value is never
                // read.
                api_lock_unlock(request.lock);
            }
        });
        for(auto _ : state) {
            // The lock has to be locked before the put, because the service may unlock it as soon
            // as the request is queued.
            Request request = {api_lock_alloc_locked(), 1};
            teko_message_queue_put(inbox, &request, TekoWaitForever);
            api_lock_wait_unlock_and_free(request.lock);
        }
    });
}
// The work is split between two tasks, so the result is based on wall-clock time, not on the CPU
// time of the benchmark thread.
BENCHMARK(BM_ApiLockCall)->UseRealTime();

// Thread flags between two tasks: set wakes the peer, which answers with a set of its own.
void BM_ThreadFlagsPingPong(benchmark::State& state) {
    sim_test::run([&] {
        TekoThreadId self = teko_thread_get_current_id();
        TaskHandle_t peer = sim_test::spawn("Peer", 17, [&] {
            for(;;) {
                teko_thread_flags_wait(0x1, TekoFlagWaitAny, TekoWaitForever);
                teko_thread_flags_set(self, 0x2);
            }
        });
        for(auto _ : state) {
            // Each direction has its own bit and its own target thread, so a side cannot consume
            // the flag it has just sent.
            teko_thread_flags_set(peer, 0x1);
            teko_thread_flags_wait(0x2, TekoFlagWaitAny, TekoWaitForever);
        }
    });
}
BENCHMARK(BM_ThreadFlagsPingPong)->UseRealTime();

// The same exchange over two one-deep message queues.
void BM_MessageQueuePingPong(benchmark::State& state) {
    sim_test::run([&] {
        TekoMessageQueue* there = teko_message_queue_alloc(1, sizeof(uint32_t));
        TekoMessageQueue* back = teko_message_queue_alloc(1, sizeof(uint32_t));
        sim_test::spawn("Peer", 17, [&] {
            for(;;) {
                uint32_t v;
                teko_message_queue_get(there, &v, TekoWaitForever);
                teko_message_queue_put(back, &v, TekoWaitForever);
            }
        });
        uint32_t v = 0;
        for(auto _ : state) {
            teko_message_queue_put(there, &v, TekoWaitForever);
            teko_message_queue_get(back, &v, TekoWaitForever);
        }
    });
}
BENCHMARK(BM_MessageQueuePingPong)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
