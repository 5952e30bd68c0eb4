// Cost of the first-fit allocator against the C library heap, on a private region of the device's size.
#include <core/memmgr_heap_blocks.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

namespace {

constexpr size_t kRegionSize = 2251264;

struct Region {
    Region() : memory(static_cast<uint8_t*>(std::aligned_alloc(8, kRegionSize))) { heap.init(memory, kRegionSize); }
    ~Region() { std::free(memory); }
    uint8_t* memory;
    teko_heap::BlockHeap heap;
};

void BM_FirmwareHeapPair(benchmark::State& state) {
    Region region;
    size_t size = size_t(state.range(0));
    for(auto _ : state) {
        void* p = region.heap.malloc(size);
        benchmark::DoNotOptimize(p);
        region.heap.free(p);
    }
}
BENCHMARK(BM_FirmwareHeapPair)->Arg(16)->Arg(256)->Arg(4096);

void BM_LibcHeapPair(benchmark::State& state) {
    size_t size = size_t(state.range(0));
    for(auto _ : state) {
        void* p = std::calloc(1, size);
        benchmark::DoNotOptimize(p);
        std::free(p);
    }
}
BENCHMARK(BM_LibcHeapPair)->Arg(16)->Arg(256)->Arg(4096);

// The C library's heap stands beside each case as its reference.
struct LibcHeap {
    void* malloc(size_t size) { return std::malloc(size); }
    void free(void* p) { std::free(p); }
};

// A fragmented heap: the first fit walks past many small holes before it finds room.
template <class Heap> void fragmented(benchmark::State& state, Heap& heap) {
    std::vector<void*> blocks;
    for(int i = 0; i < state.range(0) * 2; i++) blocks.push_back(heap.malloc(24));
    for(size_t i = 0; i < blocks.size(); i += 2) heap.free(blocks[i]);
    for(auto _ : state) {
        void* p = heap.malloc(64);
        benchmark::DoNotOptimize(p);
        heap.free(p);
    }
    for(size_t i = 1; i < blocks.size(); i += 2) heap.free(blocks[i]);
    state.counters["holes"] = double(state.range(0));
}

void BM_FirmwareHeapFragmented(benchmark::State& state) {
    Region region;
    fragmented(state, region.heap);
}
BENCHMARK(BM_FirmwareHeapFragmented)->Arg(10)->Arg(100)->Arg(1000);

void BM_LibcHeapFragmented(benchmark::State& state) {
    LibcHeap heap;
    fragmented(state, heap);
}
BENCHMARK(BM_LibcHeapFragmented)->Arg(10)->Arg(100)->Arg(1000);

// Mixed sizes with random lifetimes, as a running system does.
template <class Heap> void churn(benchmark::State& state, Heap& heap) {
    std::mt19937 random(7);
    std::vector<void*> live(512, nullptr);
    for(auto _ : state) {
        size_t slot = random() % live.size();
        if(live[slot]) {
            heap.free(live[slot]);
            live[slot] = nullptr;
        } else {
            live[slot] = heap.malloc(8 + random() % 1024);
        }
    }
    for(void* p : live) heap.free(p);
}

void BM_FirmwareHeapChurn(benchmark::State& state) {
    Region region;
    churn(state, region.heap);
}
BENCHMARK(BM_FirmwareHeapChurn);

void BM_LibcHeapChurn(benchmark::State& state) {
    LibcHeap heap;
    churn(state, heap);
}
BENCHMARK(BM_LibcHeapChurn);

} // namespace

BENCHMARK_MAIN();
