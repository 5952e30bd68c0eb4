// The engine heap: segregated size classes over one reserved host mapping, so a release needs no search and a
// block's class is in its header. Blocks never merge; the engine's allocations repeat the same few sizes, and a
// free list per class serves them again. The heap's own work never allocates.
#include "js_heap.h"

#include <sys/mman.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace {

constexpr size_t kRegionBytes = size_t(1) << 30; // address space only: pages come as blocks are first touched
constexpr size_t kHeaderBytes = 16;
constexpr size_t kSmallStep = 16;
constexpr size_t kSmallClasses = 64; // 16..1024 in steps of 16
constexpr unsigned kFirstGeometricPower = 10; // above 1024: four classes per power of two
constexpr size_t kClassCount = kSmallClasses + (30 - kFirstGeometricPower) * 4;
constexpr uint32_t kAlignedMarker = 0xFFFFFFFFu;
constexpr size_t kReturnPagesAbove = 256 * 1024;

struct Header {
    uint32_t cls; // kAlignedMarker: an aligned pointer inside a block, `offset` back to the block's payload
    uint32_t offset;
    uint64_t size; // the class's payload bytes
};
static_assert(sizeof(Header) == kHeaderBytes);

struct FreeBlock {
    FreeBlock* next;
};

struct Heap {
    std::atomic<uintptr_t> base{0};
    uintptr_t top = 0; // bump pointer
    FreeBlock* free_lists[kClassCount] = {};
    size_t used = 0;
    size_t peak = 0;
    size_t limit = SIZE_MAX;
    size_t reserve = 0;
    size_t refusals = 0;
    std::atomic_flag lock = ATOMIC_FLAG_INIT;
};

Heap g_heap;
std::atomic<uintptr_t> g_code_start{0};
std::atomic<uintptr_t> g_code_end{0};

// Tasks hold it only between kernel calls, so no task is switched out while holding it; the engine's host
// helper thread may meet a task here and waits briefly.
class Guard {
  public:
    Guard() {
        while(g_heap.lock.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
    }
    ~Guard() { g_heap.lock.clear(std::memory_order_release); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
};

unsigned log2_floor(size_t value) {
    return 63u - unsigned(__builtin_clzll(value));
}

// Class index and its payload size for a request of `size` bytes (size > 0).
size_t class_of(size_t size, size_t* class_bytes) {
    if(size <= kSmallClasses * kSmallStep) {
        size_t index = (size + kSmallStep - 1) / kSmallStep - 1;
        *class_bytes = (index + 1) * kSmallStep;
        return index;
    }
    unsigned power = log2_floor(size - 1); // 2^power < size <= 2^(power+1)
    size_t step = size_t(1) << (power - 2);
    size_t quarter = (size - (size_t(1) << power) + step - 1) / step; // 1..4
    *class_bytes = (size_t(1) << power) + quarter * step;
    return kSmallClasses + (power - kFirstGeometricPower) * 4 + (quarter - 1);
}

bool map_region() {
    if(g_heap.base.load(std::memory_order_acquire)) return true;
    void* region =
        mmap(nullptr, kRegionBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if(region == MAP_FAILED) return false;
    g_heap.top = reinterpret_cast<uintptr_t>(region);
    g_heap.base.store(reinterpret_cast<uintptr_t>(region), std::memory_order_release);
    return true;
}

bool admit(size_t class_bytes) {
    if(g_heap.used + class_bytes <= g_heap.limit) return true;
    size_t ceiling = g_heap.refusals ? g_heap.limit + g_heap.reserve : g_heap.limit;
    if(g_heap.refusals && g_heap.limit <= SIZE_MAX - g_heap.reserve && g_heap.used + class_bytes <= ceiling) {
        return true;
    }
    g_heap.refusals++;
    return false;
}

// A block's payload of the class, or null. Called under the lock.
void* take_block(size_t index, size_t class_bytes) {
    if(!admit(class_bytes)) return nullptr;
    void* payload;
    if(FreeBlock* block = g_heap.free_lists[index]) {
        g_heap.free_lists[index] = block->next;
        payload = block;
    } else {
        if(!map_region()) return nullptr;
        uintptr_t base = g_heap.base.load(std::memory_order_relaxed);
        if(g_heap.top + kHeaderBytes + class_bytes > base + kRegionBytes) return nullptr;
        auto* header = reinterpret_cast<Header*>(g_heap.top);
        header->cls = uint32_t(index);
        header->offset = 0;
        header->size = class_bytes;
        payload = header + 1;
        g_heap.top += kHeaderBytes + class_bytes;
    }
    g_heap.used += class_bytes;
    if(g_heap.used > g_heap.peak) g_heap.peak = g_heap.used;
    return payload;
}

Header* header_of(const void* pointer) {
    return reinterpret_cast<Header*>(reinterpret_cast<uintptr_t>(pointer) - kHeaderBytes);
}

// The block's own payload for a pointer handed out (aligned pointers point inside a block).
void* payload_of(void* pointer) {
    Header* header = header_of(pointer);
    if(header->cls == kAlignedMarker) return static_cast<uint8_t*>(pointer) - header->offset;
    return pointer;
}

void give_back_pages(void* payload, size_t bytes) {
    if(bytes <= kReturnPagesAbove) return;
    // The first page keeps the header and the free-list link.
    uintptr_t start = (reinterpret_cast<uintptr_t>(payload) + 2 * 4096 - 1) & ~uintptr_t(4095);
    uintptr_t end = (reinterpret_cast<uintptr_t>(payload) + bytes) & ~uintptr_t(4095);
    if(end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
}

} // namespace

extern "C" {

void js_heap_set_engine_code(uintptr_t start, uintptr_t end) {
    g_code_start.store(start, std::memory_order_relaxed);
    g_code_end.store(end, std::memory_order_release);
}

bool js_heap_is_engine_caller(const void* return_address) {
    uintptr_t address = reinterpret_cast<uintptr_t>(return_address);
    return address - g_code_start.load(std::memory_order_relaxed) <
           g_code_end.load(std::memory_order_acquire) - g_code_start.load(std::memory_order_relaxed);
}

bool js_heap_contains(const void* pointer) {
    uintptr_t base = g_heap.base.load(std::memory_order_acquire);
    return base && reinterpret_cast<uintptr_t>(pointer) - base < kRegionBytes;
}

void* js_heap_alloc(size_t size, size_t alignment) {
    if(size == 0) size = 1;
    if(alignment < kSmallStep) alignment = kSmallStep;
    if(alignment & (alignment - 1)) return nullptr;
    size_t request = size + (alignment > kSmallStep ? alignment : 0);
    if(request < size || request > kRegionBytes / 2) return nullptr;
    size_t class_bytes;
    size_t index = class_of(request, &class_bytes);
    void* payload;
    {
        Guard guard;
        payload = take_block(index, class_bytes);
    }
    if(!payload || alignment == kSmallStep) return payload;
    uintptr_t aligned = (reinterpret_cast<uintptr_t>(payload) + kHeaderBytes + alignment - 1) & ~(alignment - 1);
    Header* marker = header_of(reinterpret_cast<void*>(aligned));
    marker->cls = kAlignedMarker;
    marker->offset = uint32_t(aligned - reinterpret_cast<uintptr_t>(payload));
    marker->size = 0;
    return reinterpret_cast<void*>(aligned);
}

void js_heap_free(void* pointer) {
    if(!pointer) return;
    void* payload = payload_of(pointer);
    Header* header = header_of(payload);
    give_back_pages(payload, header->size);
    Guard guard;
    auto* block = static_cast<FreeBlock*>(payload);
    block->next = g_heap.free_lists[header->cls];
    g_heap.free_lists[header->cls] = block;
    g_heap.used -= header->size;
}

size_t js_heap_usable_size(const void* pointer) {
    void* payload = payload_of(const_cast<void*>(pointer));
    return header_of(payload)->size - size_t(static_cast<const uint8_t*>(pointer) - static_cast<uint8_t*>(payload));
}

void* js_heap_realloc(void* pointer, size_t size) {
    if(!pointer) return js_heap_alloc(size, kSmallStep);
    size_t usable = js_heap_usable_size(pointer);
    if(size <= usable && pointer == payload_of(pointer)) {
        size_t class_bytes;
        class_of(size ? size : 1, &class_bytes);
        if(class_bytes == usable) return pointer;
    }
    void* moved = js_heap_alloc(size, kSmallStep);
    if(!moved) return nullptr;
    std::memcpy(moved, pointer, usable < size ? usable : size);
    js_heap_free(pointer);
    return moved;
}

void js_heap_set_limit(size_t limit, size_t reserve) {
    Guard guard;
    g_heap.limit = limit;
    g_heap.reserve = reserve;
    g_heap.refusals = 0;
    g_heap.peak = g_heap.used;
}

void js_heap_note_refusal(void) {
    Guard guard;
    g_heap.refusals++;
}

JsHeapFigures js_heap_get_figures(void) {
    Guard guard;
    return JsHeapFigures{g_heap.used, g_heap.peak, g_heap.limit, g_heap.refusals};
}

} // extern "C"
