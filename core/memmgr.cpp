// The process-wide allocation functions. Firmware tasks allocate from the firmware heap with its fatal rules,
// interrupt routines may not allocate at all, and every other host thread (test main, device models, library
// threads) keeps the C library heap. Releases follow the pointer, whoever makes them.
#include "core/memmgr.h"

#include "core/check.h"
#include "core/memmgr_heap.h"
#include "core/memmgr_heap_blocks.h"
#include "core/port.h"

#include <FreeRTOS.h>
#include <js_heap.h>
#include <sim_context.h>

#include <dlfcn.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace teko_heap {
BlockHeap& firmware_heap();
bool firmware_heap_contains(const void* pointer);
} // namespace teko_heap

extern "C" {

size_t memmgr_get_total_heap(void) {
    return xPortGetTotalHeapSize();
}

size_t memmgr_get_free_heap(void) {
    return xPortGetFreeHeapSize();
}

size_t memmgr_get_minimum_free_heap(void) {
    return xPortGetMinimumEverFreeHeapSize();
}

void* memmgr_alloc_from_pool(size_t size) {
    void* pointer = teko_port_pool_alloc(size);
    return pointer ? pointer : pvPortMalloc(size);
}

void* memmgr_try_alloc(size_t size) {
    if(size == 0) return nullptr;
    switch(sim_context_get()) {
    case SimContextInterrupt:
        teko_crash("memmgt in ISR");
    case SimContextTask:
        break;
    default:
        return std::calloc(1, size);
    }
#if defined(TEKO_LIBC_HEAP)
    // The sanitizers see C library blocks; the device's limit is the region.
    return size <= xPortGetTotalHeapSize() ? std::calloc(1, size) : nullptr;
#else
    return teko_heap::firmware_heap().try_malloc(size);
#endif
}

size_t memmgr_pool_get_free(void) {
    return teko_port_pool_free();
}

size_t memmgr_pool_get_max_block(void) {
    return teko_port_pool_max_block();
}

} // extern "C"

#if !defined(TEKO_LIBC_HEAP)

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* pointer);
}

namespace {

using teko_heap::BlockHeap;
using teko_heap::BlockLink;

// Header in front of a block handed out with an alignment above 8: `size` is the distance back to the real block.
// The link value can never be a real link (links stay below the region size plus 8).
constexpr uint32_t kAlignedMarker = 0xFFFFFFFFu;

bool firmware_context() {
    switch(sim_context_get()) {
    case SimContextTask:
        return true;
    case SimContextInterrupt:
        teko_crash("memmgt in ISR");
    default:
        return false;
    }
}

void check_release_context() {
    if(sim_context_get() == SimContextInterrupt) teko_crash("memmgt in ISR");
}

// The block the allocator knows for a pointer handed out by this heap.
void* firmware_block(void* pointer) {
    const BlockLink* header = BlockHeap::header_of(pointer);
    if(header->next == kAlignedMarker) return static_cast<uint8_t*>(pointer) - header->size;
    return pointer;
}

size_t firmware_usable_size(void* pointer) {
    void* block = firmware_block(pointer);
    return BlockHeap::usable_size(block) - size_t(static_cast<uint8_t*>(pointer) - static_cast<uint8_t*>(block));
}

void* firmware_realloc(void* pointer, size_t size) {
    if(size == 0) {
        vPortFree(pointer ? firmware_block(pointer) : nullptr);
        return nullptr;
    }
    void* moved = pvPortMalloc(size);
    if(pointer) {
        size_t old_usable = firmware_usable_size(pointer);
        std::memcpy(moved, pointer, old_usable < size ? old_usable : size);
        vPortFree(firmware_block(pointer));
    }
    return moved;
}

void* firmware_aligned(size_t alignment, size_t size) {
    if(alignment <= BlockHeap::kAlignment) return pvPortMalloc(size);
    if(size == 0) teko_crash("malloc(0)");
    auto* block = static_cast<uint8_t*>(pvPortMalloc(size + alignment + BlockHeap::kHeaderSize));
    uintptr_t address = reinterpret_cast<uintptr_t>(block) + BlockHeap::kHeaderSize;
    address = (address + alignment - 1) & ~uintptr_t(alignment - 1);
    auto* aligned = reinterpret_cast<uint8_t*>(address);
    auto* marker = reinterpret_cast<BlockLink*>(aligned - BlockHeap::kHeaderSize);
    marker->next = kAlignedMarker;
    marker->size = uint32_t(aligned - block);
    return aligned;
}

bool valid_alignment(size_t alignment) {
    return alignment && (alignment & (alignment - 1)) == 0;
}

// The ECMAScript engine's own allocations on a task go to the engine heap, charged to the running program, and
// may be refused there; the engine is built for that. `caller` is the return address of the public entry.
bool engine_allocation(const void* caller) {
    return js_heap_is_engine_caller(caller);
}

void* task_malloc(size_t size, const void* caller) {
    return engine_allocation(caller) ? js_heap_alloc(size, BlockHeap::kAlignment) : pvPortMalloc(size);
}

void* task_aligned(size_t alignment, size_t size, const void* caller) {
    return engine_allocation(caller) ? js_heap_alloc(size, alignment) : firmware_aligned(alignment, size);
}

void* aligned_entry(size_t alignment, size_t size, const void* caller) {
    return firmware_context() ? task_aligned(alignment, size, caller) : __libc_memalign(alignment, size);
}

} // namespace

extern "C" {

void* malloc(size_t size) {
    return firmware_context() ? task_malloc(size, __builtin_return_address(0)) : __libc_malloc(size);
}

void free(void* pointer) {
    if(!pointer) return;
    check_release_context();
    if(js_heap_contains(pointer)) {
        js_heap_free(pointer);
    } else if(teko_heap::firmware_heap_contains(pointer)) {
        vPortFree(firmware_block(pointer));
    } else {
        __libc_free(pointer);
    }
}

void* calloc(size_t count, size_t size) {
    if(!firmware_context()) return __libc_calloc(count, size);
    uint64_t total = uint64_t(count) * uint64_t(size);
    if((size && total / size != count) || total > 0xFFFFFFFFu) return nullptr;
    if(engine_allocation(__builtin_return_address(0))) {
        void* block = js_heap_alloc(size_t(total), BlockHeap::kAlignment);
        if(block) std::memset(block, 0, size_t(total));
        return block;
    }
    return pvPortMalloc(size_t(total)); // already zero-filled
}

void* realloc(void* pointer, size_t size) {
    if(pointer) {
        check_release_context();
        if(js_heap_contains(pointer)) return js_heap_realloc(pointer, size);
        if(teko_heap::firmware_heap_contains(pointer)) return firmware_realloc(pointer, size);
        return __libc_realloc(pointer, size);
    }
    if(!firmware_context()) return __libc_realloc(nullptr, size);
    if(engine_allocation(__builtin_return_address(0))) return js_heap_alloc(size, BlockHeap::kAlignment);
    return firmware_realloc(nullptr, size);
}

void* reallocarray(void* pointer, size_t count, size_t size) {
    size_t total;
    if(__builtin_mul_overflow(count, size, &total)) {
        errno = ENOMEM;
        return nullptr;
    }
    return realloc(pointer, total);
}

char* strdup(const char* text) {
    // The C library declares the argument non-null; launder it so the check stays.
    asm("" : "+r"(text));
    teko_check(text);
    size_t size = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(malloc(size));
    if(copy) std::memcpy(copy, text, size);
    return copy;
}

void* memalign(size_t alignment, size_t size) {
    return aligned_entry(alignment, size, __builtin_return_address(0));
}

void* aligned_alloc(size_t alignment, size_t size) {
    return aligned_entry(alignment, size, __builtin_return_address(0));
}

int posix_memalign(void** result, size_t alignment, size_t size) {
    if(!valid_alignment(alignment) || alignment % sizeof(void*)) return EINVAL;
    void* pointer = aligned_entry(alignment, size, __builtin_return_address(0));
    if(!pointer && size) return ENOMEM;
    *result = pointer;
    return 0;
}

void* valloc(size_t size) {
    return aligned_entry(4096, size, __builtin_return_address(0));
}

void* pvalloc(size_t size) {
    return aligned_entry(4096, (size + 4095) & ~size_t(4095), __builtin_return_address(0));
}

// The engine asks the sizes of its blocks; the C library's answer would read another heap's header.
size_t malloc_usable_size(void* pointer) {
    if(!pointer) return 0;
    if(js_heap_contains(pointer)) return js_heap_usable_size(pointer);
    if(teko_heap::firmware_heap_contains(pointer)) return firmware_usable_size(pointer);
    using UsableSize = size_t (*)(void*);
    static const auto libc_usable = reinterpret_cast<UsableSize>(dlsym(RTLD_NEXT, "malloc_usable_size"));
    return libc_usable ? libc_usable(pointer) : 0;
}

// Reentrant hooks of the embedded C library, for code built against it.
void* __wrap__malloc_r(void*, size_t size) {
    return malloc(size);
}
void* __wrap__calloc_r(void*, size_t count, size_t size) {
    return calloc(count, size);
}
void* __wrap__realloc_r(void*, void* pointer, size_t size) {
    return realloc(pointer, size);
}
void __wrap__free_r(void*, void* pointer) {
    free(pointer);
}

} // extern "C"

namespace {

// The C++ allocation functions route as malloc does, by their own caller: parts of the engine use them, and
// behind the C++ runtime's own functions every such block would come from the firmware heap and stay there.
void* new_block(size_t size, size_t alignment, const void* caller) {
    if(size == 0) size = 1;
    if(!firmware_context()) {
        return alignment <= alignof(std::max_align_t) ? __libc_malloc(size) : __libc_memalign(alignment, size);
    }
    if(engine_allocation(caller)) {
        // Past the program's reserve the firmware heap keeps the engine going to its next check point, where the
        // program ends.
        if(void* block = js_heap_alloc(size, alignment)) return block;
    }
    return alignment <= BlockHeap::kAlignment ? pvPortMalloc(size) : firmware_aligned(alignment, size);
}

void* new_or_throw(size_t size, size_t alignment, const void* caller) {
    void* block = new_block(size, alignment, caller);
    if(!block) throw std::bad_alloc();
    return block;
}

} // namespace

void* operator new(size_t size) {
    return new_or_throw(size, BlockHeap::kAlignment, __builtin_return_address(0));
}
void* operator new[](size_t size) {
    return new_or_throw(size, BlockHeap::kAlignment, __builtin_return_address(0));
}
void* operator new(size_t size, std::align_val_t alignment) {
    return new_or_throw(size, size_t(alignment), __builtin_return_address(0));
}
void* operator new[](size_t size, std::align_val_t alignment) {
    return new_or_throw(size, size_t(alignment), __builtin_return_address(0));
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return new_block(size, BlockHeap::kAlignment, __builtin_return_address(0));
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return new_block(size, BlockHeap::kAlignment, __builtin_return_address(0));
}
void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return new_block(size, size_t(alignment), __builtin_return_address(0));
}
void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return new_block(size, size_t(alignment), __builtin_return_address(0));
}

// Releases follow the pointer, as free does.
void operator delete(void* pointer) noexcept {
    free(pointer);
}
void operator delete[](void* pointer) noexcept {
    free(pointer);
}
void operator delete(void* pointer, size_t) noexcept {
    free(pointer);
}
void operator delete[](void* pointer, size_t) noexcept {
    free(pointer);
}
void operator delete(void* pointer, std::align_val_t) noexcept {
    free(pointer);
}
void operator delete[](void* pointer, std::align_val_t) noexcept {
    free(pointer);
}
void operator delete(void* pointer, size_t, std::align_val_t) noexcept {
    free(pointer);
}
void operator delete[](void* pointer, size_t, std::align_val_t) noexcept {
    free(pointer);
}
void operator delete(void* pointer, const std::nothrow_t&) noexcept {
    free(pointer);
}
void operator delete[](void* pointer, const std::nothrow_t&) noexcept {
    free(pointer);
}

#endif
