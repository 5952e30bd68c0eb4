// The firmware heap: one block allocator over the board's memory region 0, the kernel's allocation entry points,
// the figures and the per-thread trace.
#include "core/memmgr_heap.h"

#include "core/check.h"
#include "core/memmgr_heap_blocks.h"
#include "core/port.h"

#include <FreeRTOS.h>
#include <sim_context.h>
#include <task.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace {

constinit teko_heap::BlockHeap heap;

// Thread -> (caller's pointer -> block size). Its own allocations pass untraced while `trace_depth` is raised.
using TracedBlocks = std::unordered_map<void*, size_t>;
using Traces = std::unordered_map<void*, TracedBlocks>;
Traces* traces = nullptr;
int trace_depth = 0;

// Only a firmware task may stop task switching; host threads (test main, device models) reach the heap only
// when the firmware is not running.
bool on_task() {
    return sim_context_get() == SimContextTask;
}

void scheduler_suspend(void*) {
    if(on_task()) vTaskSuspendAll();
}

void scheduler_resume(void*) {
    if(on_task()) xTaskResumeAll();
}

void on_allocate(void* pointer, size_t size, void*) {
    traceMALLOC(pointer, size);
}

void on_release(void* pointer, size_t size, void*) {
    traceFREE(pointer, size);
}

void crash_figures(size_t* total, size_t* free_bytes, size_t* minimum_free) {
    *total = heap.region_size();
    *free_bytes = heap.free_bytes();
    *minimum_free = heap.minimum_ever_free_bytes();
}

void ensure_initialised() {
    if(heap.initialised()) return;
    scheduler_suspend(nullptr);
    if(!heap.initialised()) {
        void* start = nullptr;
        size_t size = 0;
        teko_check(teko_port_heap_region(&start, &size), "no heap region");
        heap.init(start, size);
        teko_heap::BlockHooks hooks;
        hooks.suspend = scheduler_suspend;
        hooks.resume = scheduler_resume;
        hooks.on_allocate = on_allocate;
        hooks.on_release = on_release;
        heap.set_hooks(hooks);
        teko_crash_set_heap_figures(crash_figures);
    }
    scheduler_resume(nullptr);
}

void check_not_in_interrupt() {
    if(xPortIsInsideInterrupt() || sim_context_get() == SimContextInterrupt) teko_crash("memmgt in ISR");
}

void* current_thread() {
    return static_cast<void*>(xTaskGetCurrentTaskHandle());
}

} // namespace

namespace teko_heap {
BlockHeap& firmware_heap() {
    ensure_initialised();
    return heap;
}
bool firmware_heap_contains(const void* pointer) {
    return heap.initialised() && heap.contains(pointer);
}
} // namespace teko_heap

extern "C" {

#if defined(TEKO_LIBC_HEAP)
// Sanitizer builds: every block comes from the C library so the sanitizer sees it; the device's fatal rules stay.
void* pvPortMalloc(size_t xSize) {
    check_not_in_interrupt();
    ensure_initialised(); // only for the figures: the region itself stays unused
    if(xSize == 0) teko_crash("malloc(0)");
    void* pointer = std::calloc(1, xSize);
    if(!pointer) teko_crash("out of memory");
    return pointer;
}

void vPortFree(void* pv) {
    check_not_in_interrupt();
    std::free(pv);
}
#else
void* pvPortMalloc(size_t xSize) {
    check_not_in_interrupt();
    ensure_initialised();
    return heap.malloc(xSize);
}

void vPortFree(void* pv) {
    check_not_in_interrupt();
    if(!pv) return;
    heap.free(pv);
}
#endif

size_t xPortGetTotalHeapSize(void) {
    void* start = nullptr;
    size_t size = 0;
    teko_check(teko_port_heap_region(&start, &size), "no heap region");
    return size;
}

size_t xPortGetFreeHeapSize(void) {
    return teko_heap::firmware_heap().free_bytes();
}

size_t xPortGetMinimumEverFreeHeapSize(void) {
    return teko_heap::firmware_heap().minimum_ever_free_bytes();
}

size_t memmgr_heap_get_max_free_block(void) {
    return teko_heap::firmware_heap().max_free_block();
}

void memmgr_heap_printf_free_blocks(void) {
    struct Entry {
        void* header;
        size_t size;
    };
    teko_heap::BlockHeap& blocks = teko_heap::firmware_heap();
    // Counted, taken and copied in one suspension, so no other task can add a block in between; taking the table
    // never adds one. Printing happens with task switching back on.
    scheduler_suspend(nullptr);
    size_t count = 0;
    blocks.for_each_free_block([&](void*, size_t) { count++; });
    auto* table = static_cast<Entry*>(std::malloc(sizeof(Entry) * (count ? count : 1)));
    size_t filled = 0;
    blocks.for_each_free_block([&](void* header, size_t size) {
        if(filled < count) table[filled++] = {header, size};
    });
    scheduler_resume(nullptr);
    for(size_t i = 0; i < filled; i++) std::printf("A %p S %lu\r\n", table[i].header, (unsigned long)table[i].size);
    std::free(table);
}

void traceMALLOC(void* pointer, size_t size) {
    if(trace_depth || !traces) return;
    void* thread = current_thread();
    if(!thread) return;
    trace_depth++;
    auto found = traces->find(thread);
    if(found != traces->end()) found->second[pointer] = size;
    trace_depth--;
}

void traceFREE(void* pointer, size_t size) {
    (void)size;
    if(trace_depth || !traces) return;
    void* thread = current_thread();
    if(!thread) return;
    trace_depth++;
    // A block may be released by another thread than the one that took it.
    for(auto& [owner, blocks] : *traces) {
        if(blocks.erase(pointer)) break;
    }
    trace_depth--;
}

void memmgr_heap_enable_thread_trace(void* thread_id) {
    teko_check(thread_id);
    scheduler_suspend(nullptr);
    trace_depth++;
    if(!traces) traces = new Traces();
    bool added = traces->emplace(thread_id, TracedBlocks()).second;
    trace_depth--;
    scheduler_resume(nullptr);
    teko_check(added, "thread trace exists");
}

void memmgr_heap_disable_thread_trace(void* thread_id) {
    teko_check(thread_id);
    scheduler_suspend(nullptr);
    trace_depth++;
    bool removed = traces && traces->erase(thread_id) > 0;
    trace_depth--;
    scheduler_resume(nullptr);
    teko_check(removed, "no thread trace");
}

size_t memmgr_heap_get_thread_memory(void* thread_id) {
    size_t total = SIZE_MAX;
    scheduler_suspend(nullptr);
    trace_depth++;
    if(traces) {
        auto found = traces->find(thread_id);
        if(found != traces->end()) {
            total = 0;
            for(const auto& [pointer, size] : found->second) {
                if(teko_heap::firmware_heap_contains(pointer) && teko_heap::BlockHeap::is_allocated(pointer))
                    total += size;
            }
        }
    }
    trace_depth--;
    scheduler_resume(nullptr);
    return total;
}

} // extern "C"
