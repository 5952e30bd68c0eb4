#pragma once

// First-fit block allocator over one memory region, with address-ordered free blocks that merge with their
// neighbours. The firmware heap is one instance over the board's region; tests drive private instances.
// C++ only: the C interface is memmgr_heap.h and memmgr.h.

#include <cstddef>
#include <cstdint>

namespace teko_heap {

// 8 bytes in front of every block, as on the device: links are 32-bit offsets so the header keeps its size on a
// 64-bit host.
struct BlockLink {
    uint32_t next; // encoded link to the next free block; 0 while allocated
    uint32_t size; // bytes including the header; bit 31 set while allocated
};
static_assert(sizeof(BlockLink) == 8);

struct BlockHooks {
    void (*suspend)(void* context) = nullptr; // task switching off around every heap operation
    void (*resume)(void* context) = nullptr;
    void (*on_allocate)(void* pointer, size_t block_size, void* context) = nullptr;
    void (*on_release)(void* pointer, size_t block_size, void* context) = nullptr;
    void* context = nullptr;
};

class BlockHeap {
  public:
    static constexpr uint32_t kAllocatedBit = 0x80000000u;
    static constexpr size_t kHeaderSize = sizeof(BlockLink);
    static constexpr size_t kAlignment = 8;
    static constexpr size_t kMinimumRemainder = 16; // split only when more than this would be left

    BlockHeap() = default;
    BlockHeap(const BlockHeap&) = delete;
    BlockHeap& operator=(const BlockHeap&) = delete;

    void set_hooks(const BlockHooks& hooks) { hooks_ = hooks; }
    void init(void* start, size_t size);
    bool initialised() const { return end_ != nullptr; }

    /** Zero-filled block; fatal on exhaustion ("out of memory") and for size 0 ("malloc(0)"). */
    void* malloc(size_t size);
    /** As malloc, but null instead of the fatal stop when the heap cannot serve the request (or it is 0). */
    void* try_malloc(size_t size);
    /** Null, without allocating, when count * size does not fit in 32 bits. */
    void* calloc(size_t count, size_t size);
    /** Size 0 frees and gives null; otherwise the block always moves. */
    void* realloc(void* pointer, size_t size);
    /** Null is ignored; anything but an allocated block of this heap is fatal. */
    void free(void* pointer);

    /** Block size for a request, header included; 0 when the request can never be served. */
    static size_t block_size_for(size_t size);
    /** Usable bytes of an allocated block (block size minus the header). */
    static size_t usable_size(const void* pointer);
    static const BlockLink* header_of(const void* pointer) {
        return reinterpret_cast<const BlockLink*>(static_cast<const uint8_t*>(pointer) - kHeaderSize);
    }
    static bool is_allocated(const void* pointer) {
        const BlockLink* header = header_of(pointer);
        return (header->size & kAllocatedBit) && header->next == 0;
    }

    bool contains(const void* pointer) const {
        auto address = reinterpret_cast<uintptr_t>(pointer);
        return address >= reinterpret_cast<uintptr_t>(region_start_) &&
               address < reinterpret_cast<uintptr_t>(region_start_) + region_size_;
    }
    size_t region_size() const { return region_size_; }
    size_t free_bytes() const { return free_bytes_; }
    size_t minimum_ever_free_bytes() const { return minimum_ever_free_bytes_; }
    /** Largest free block, header included. */
    size_t max_free_block();
    /** Calls `visit(header address, block size)` for every free block in address order, the end marker excluded. */
    template <typename Visit> void for_each_free_block(Visit visit) {
        suspend();
        for(BlockLink* block = decode(start_.next); block && block != end_; block = decode(block->next))
            visit(static_cast<void*>(block), size_t(block->size));
        resume();
    }

    // Raw operations without the fatal rules, zero-fill or locking; the public calls above are built on them.
    void* allocate_block(size_t size);
    void release_block(void* pointer);

  private:
    uint32_t encode(const BlockLink* block) const {
        return block ? uint32_t(reinterpret_cast<const uint8_t*>(block) - base_ + kHeaderSize) : 0;
    }
    BlockLink* decode(uint32_t link) const {
        return link ? reinterpret_cast<BlockLink*>(base_ + link - kHeaderSize) : nullptr;
    }
    void insert_free_block(BlockLink* block);
    void suspend() {
        if(hooks_.suspend) hooks_.suspend(hooks_.context);
    }
    void resume() {
        if(hooks_.resume) hooks_.resume(hooks_.context);
    }

    BlockHooks hooks_;
    BlockLink start_{0, 0};
    BlockLink* end_ = nullptr;
    uint8_t* base_ = nullptr; // start raised to the alignment
    uint8_t* region_start_ = nullptr;
    size_t region_size_ = 0;
    size_t free_bytes_ = 0;
    size_t minimum_ever_free_bytes_ = 0;
};

} // namespace teko_heap
