#include "core/sys_task_alloc.h"

#include "core/check.h"
#include "core/memmgr.h"

namespace {

constexpr uint32_t kIdleStackWords = 128; // 512 bytes
constexpr uint32_t kTimerStackWords = 256; // 1024 bytes

struct KernelTaskMemory {
    StaticTask_t* record;
    StackType_t* stack;
};

// Taken once: a test program starts the scheduler many times and the pool never gives memory back.
KernelTaskMemory take(KernelTaskMemory& memory, uint32_t words) {
    if(!memory.record) {
        memory.record = static_cast<StaticTask_t*>(memmgr_alloc_from_pool(sizeof(StaticTask_t)));
        memory.stack = static_cast<StackType_t*>(memmgr_alloc_from_pool(words * sizeof(StackType_t)));
        teko_check(memory.record && memory.stack);
    }
    return memory;
}

KernelTaskMemory g_idle;
KernelTaskMemory g_timer;

} // namespace

extern "C" void vApplicationGetIdleTaskMemory(StaticTask_t** record, StackType_t** stack, uint32_t* depth) {
    const KernelTaskMemory memory = take(g_idle, kIdleStackWords);
    *record = memory.record;
    *stack = memory.stack;
    *depth = kIdleStackWords;
}

extern "C" void vApplicationGetTimerTaskMemory(StaticTask_t** record, StackType_t** stack, uint32_t* depth) {
    const KernelTaskMemory memory = take(g_timer, kTimerStackWords);
    *record = memory.record;
    *stack = memory.stack;
    *depth = kTimerStackWords;
}
