// Cost of the simulated CPU's hand-over: task-to-task round trips through a queue and through notifications,
// against the floor of the host: two threads on one CPU playing ping-pong on a futex each (two host switches
// per round trip). A condition variable under a shared mutex is shown as well, for comparison.

#include "sim_kernel.h"
#include "sim_test.h"

#include <FreeRTOS.h>
#include <queue.h>
#include <task.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <map>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <set>
#include <string>
#include <thread>

namespace {

// The CPU is read once, at the first call, so each thread and kernel run that asks later gets the
// same one even if the caller has moved since.
int bench_cpu() {
    static const int cpu = sched_getcpu();
    return cpu;
}

// Pins the calling thread only, so both sides of a ping-pong must call it. On two CPUs the peer
// could run without a switch, and the floor would measure something else.
void pin_to_bench_cpu() {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(bench_cpu(), &set);
    pthread_setaffinity_np(pthread_self(), sizeof(set), &set);
}

// The body runs as the task "Ping"; its peer "Pong" answers at the same priority.
void BM_QueueRoundTrip(benchmark::State& state) {
    sim_kernel_set_cpu_affinity(bench_cpu());
    sim_test::run(
        [&] {
            // Static storage stays valid for as long as Pong may touch the queues; each call of
            // the benchmark creates them anew in the same records. One slot of 4 bytes holds
            // exactly one value.
            static StaticQueue_t to_record, back_record;
            static uint32_t to_storage[1], back_storage[1];
            QueueHandle_t to = xQueueCreateStatic(1, 4, reinterpret_cast<uint8_t*>(to_storage), &to_record);
            QueueHandle_t back = xQueueCreateStatic(1, 4, reinterpret_cast<uint8_t*>(back_storage), &back_record);
            sim_test::spawn("Pong", 16, [&] {
                uint32_t value;
                for(;;) {
                    xQueueReceive(to, &value, portMAX_DELAY);
                    value++;
                    xQueueSend(back, &value, portMAX_DELAY);
                }
            });
            uint32_t value = 0;
            // Ping blocks on the answer, which lets Pong run, and Pong blocks on its next receive,
            // which lets Ping run: two hand-overs per iteration. Pong adds one each time, so the
            // value ends as the number of round trips.
            for(auto _ : state) {
                xQueueSend(to, &value, portMAX_DELAY);
                xQueueReceive(back, &value, portMAX_DELAY);
            }
            benchmark::DoNotOptimize(value);
        },
        {.priority = 16, .name = "Ping"});
}
// The work happens on other threads than the one that called the benchmark, so its own CPU time
// would say little; wall time is used here and below.
BENCHMARK(BM_QueueRoundTrip)->UseRealTime();

void BM_NotifyRoundTrip(benchmark::State& state) {
    sim_kernel_set_cpu_affinity(bench_cpu());
    sim_test::run(
        [&] {
            // Pong needs this handle to answer, so it is taken before Pong is created.
            TaskHandle_t ping = xTaskGetCurrentTaskHandle();
            TaskHandle_t pong = sim_test::spawn("Pong", 16, [&] {
                for(;;) {
                    // Index 1 leaves index 0 alone, which FreeRTOS uses for its stream and message
                    // buffers. pdTRUE clears the count on the way out, so the next take blocks
                    // until a new give.
                    ulTaskNotifyTakeIndexed(1, pdTRUE, portMAX_DELAY);
                    xTaskNotifyGiveIndexed(ping, 1);
                }
            });
            for(auto _ : state) {
                xTaskNotifyGiveIndexed(pong, 1);
                ulTaskNotifyTakeIndexed(1, pdTRUE, portMAX_DELAY);
            }
        },
        {.priority = 16, .name = "Ping"});
}
BENCHMARK(BM_NotifyRoundTrip)->UseRealTime();

void BM_HostCondvarPingPong(benchmark::State& state) {
    std::mutex mutex;
    std::condition_variable cv;
    int turn = 0; // 0: ping's turn, 1: pong's turn, 2: stop
    std::thread pong([&] {
        pin_to_bench_cpu();
        std::unique_lock<std::mutex> lock(mutex);
        for(;;) {
            // The predicate covers spurious wake-ups and a turn that was set before the wait
            // began.
            cv.wait(lock, [&] { return turn != 0; });
            if(turn == 2) return;
            turn = 0;
            cv.notify_all();
        }
    });
    std::thread ping([&] {
        pin_to_bench_cpu();
        std::unique_lock<std::mutex> lock(mutex);
        for(auto _ : state) {
            turn = 1;
            cv.notify_all();
            cv.wait(lock, [&] { return turn == 0; });
        }
        // The loop ends with the turn at 0 and pong waiting, so 2 cannot overwrite a round trip
        // still under way.
        turn = 2;
        cv.notify_all();
    });
    ping.join();
    pong.join();
}
BENCHMARK(BM_HostCondvarPingPong)->UseRealTime();

// The host kernel sleeps only if the word still equals the value, so a turn stored just before the
// call is not missed. It may also return without a turn, so callers loop.
void futex_wait(std::atomic<uint32_t>& word, uint32_t value) {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, value, nullptr, nullptr, 0);
}

void futex_wake(std::atomic<uint32_t>& word) {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

// Each side sleeps on its own word until the other hands it the turn: one wake and one wait per hand-over.
void BM_HostFutexPingPong(benchmark::State& state) {
    std::atomic<uint32_t> ping_turn{0}, pong_turn{0};
    std::atomic<bool> stop{false};
    std::thread pong([&] {
        pin_to_bench_cpu();
        // The exchange takes the turn and clears the word in one step; a separate load and store
        // could wipe out a turn given in between.
        for(;;) {
            while(pong_turn.exchange(0) == 0) futex_wait(pong_turn, 0);
            if(stop.load()) return;
            ping_turn.store(1);
            futex_wake(ping_turn);
        }
    });
    std::thread ping([&] {
        pin_to_bench_cpu();
        for(auto _ : state) {
            pong_turn.store(1);
            futex_wake(pong_turn);
            while(ping_turn.exchange(0) == 0) futex_wait(ping_turn, 0);
        }
        // Stop is set before the last turn is given, so pong, which looks at it only after taking
        // a turn, is sure to see it.
        stop.store(true);
        pong_turn.store(1);
        futex_wake(pong_turn);
    });
    ping.join();
    pong.join();
}
BENCHMARK(BM_HostFutexPingPong)->UseRealTime();

// Remembers one time per benchmark while the runs come in and prints the ratios to the futex floor
// once all are done.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // With --benchmark_repetitions the ratios use the medians.
        for(const Run& run : runs) {
            const std::string& name = run.run_name.function_name;
            // Later repetitions overwrite earlier ones until a median arrives; from then on the
            // median stays.
            if(run.run_type == Run::RT_Iteration && !medians_.count(name)) times_[name] = run.GetAdjustedRealTime();
            if(run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                medians_.insert(name);
                times_[name] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        // Looking up a benchmark that a filter left out yields 0, and the ratios are then skipped.
        // Dividing is sound only because these benchmarks share the same time unit.
        double floor = times_["BM_HostFutexPingPong"];
        if(floor <= 0) return;
        for(const char* name : {"BM_QueueRoundTrip", "BM_NotifyRoundTrip", "BM_HostCondvarPingPong"}) {
            if(times_.count(name)) std::printf("%s / BM_HostFutexPingPong = %.2f\n", name, times_[name] / floor);
        }
    }

  private:
    std::map<std::string, double> times_;
    std::set<std::string> medians_;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
