#include "core/memmgr_heap_blocks.h"

#include "core/check.h"

#include <cstring>

namespace teko_heap {

void BlockHeap::init(void* start, size_t size) {
    teko_check(start && size > 2 * kHeaderSize);
    region_start_ = static_cast<uint8_t*>(start);
    region_size_ = size;

    auto address = reinterpret_cast<uintptr_t>(start);
    uintptr_t aligned = (address + kAlignment - 1) & ~uintptr_t(kAlignment - 1);
    size -= aligned - address;
    base_ = reinterpret_cast<uint8_t*>(aligned);

    uintptr_t end = (aligned + size - kHeaderSize) & ~uintptr_t(kAlignment - 1);
    end_ = reinterpret_cast<BlockLink*>(end);
    end_->next = 0;
    end_->size = 0;

    auto* first = reinterpret_cast<BlockLink*>(base_);
    first->size = uint32_t(end - aligned);
    first->next = encode(end_);
    start_.next = encode(first);
    start_.size = 0;
    free_bytes_ = first->size;
    minimum_ever_free_bytes_ = first->size;
}

size_t BlockHeap::block_size_for(size_t size) {
    if(size == 0 || size >= kAllocatedBit) return 0;
    size_t rounded = (size + kAlignment - 1) & ~(kAlignment - 1);
    return rounded + kHeaderSize;
}

size_t BlockHeap::usable_size(const void* pointer) {
    return (header_of(pointer)->size & ~kAllocatedBit) - kHeaderSize;
}

void* BlockHeap::allocate_block(size_t size) {
    size_t wanted = block_size_for(size);
    if(wanted == 0 || wanted > free_bytes_) return nullptr;

    BlockLink* previous = &start_;
    BlockLink* block = decode(start_.next);
    while(block != end_ && block->size < wanted) {
        previous = block;
        block = decode(block->next);
    }
    if(block == end_) return nullptr;

    previous->next = block->next;
    if(block->size - wanted > kMinimumRemainder) {
        auto* remainder = reinterpret_cast<BlockLink*>(reinterpret_cast<uint8_t*>(block) + wanted);
        if(reinterpret_cast<uintptr_t>(remainder) & (kAlignment - 1)) teko_crash("FreeRTOS Assert");
        remainder->size = uint32_t(block->size - wanted);
        block->size = uint32_t(wanted);
        insert_free_block(remainder);
    }
    free_bytes_ -= block->size;
    if(free_bytes_ < minimum_ever_free_bytes_) minimum_ever_free_bytes_ = free_bytes_;
    block->size |= kAllocatedBit;
    block->next = 0;
    return reinterpret_cast<uint8_t*>(block) + kHeaderSize;
}

void BlockHeap::release_block(void* pointer) {
    auto* block = reinterpret_cast<BlockLink*>(static_cast<uint8_t*>(pointer) - kHeaderSize);
    teko_assert(contains(block));
    if(!(block->size & kAllocatedBit) || block->next != 0) teko_crash("FreeRTOS Assert");
    block->size &= ~kAllocatedBit;
    teko_assert(block->size >= kHeaderSize && block->size < region_size_ + kHeaderSize);
    free_bytes_ += block->size;
    if(hooks_.on_release) hooks_.on_release(pointer, block->size, hooks_.context);
    std::memset(pointer, 0, block->size - kHeaderSize);
    insert_free_block(block);
}

void BlockHeap::insert_free_block(BlockLink* block) {
    BlockLink* iterator = &start_;
    while(decode(iterator->next) < block) iterator = decode(iterator->next);

    auto* iterator_end = reinterpret_cast<uint8_t*>(iterator) + iterator->size;
    if(iterator != &start_ && iterator_end == reinterpret_cast<uint8_t*>(block)) {
        iterator->size += block->size;
        block = iterator;
    }
    BlockLink* next = decode(iterator->next);
    if(reinterpret_cast<uint8_t*>(block) + block->size == reinterpret_cast<uint8_t*>(next) && next != end_) {
        block->size += next->size;
        block->next = next->next;
    } else {
        block->next = encode(next);
    }
    if(block != iterator) iterator->next = encode(block);
}

void* BlockHeap::malloc(size_t size) {
    suspend();
    void* pointer = allocate_block(size);
    if(pointer && hooks_.on_allocate) hooks_.on_allocate(pointer, block_size_for(size), hooks_.context);
    resume();
    if(reinterpret_cast<uintptr_t>(pointer) & (kAlignment - 1)) teko_crash("FreeRTOS Assert");
    if(!pointer) teko_crash(size == 0 ? "malloc(0)" : "out of memory");
    std::memset(pointer, 0, size);
    return pointer;
}

void* BlockHeap::try_malloc(size_t size) {
    if(size == 0 || block_size_for(size) == 0) return nullptr;
    suspend();
    void* pointer = allocate_block(size);
    if(pointer && hooks_.on_allocate) hooks_.on_allocate(pointer, block_size_for(size), hooks_.context);
    resume();
    if(!pointer) return nullptr;
    if(reinterpret_cast<uintptr_t>(pointer) & (kAlignment - 1)) teko_crash("FreeRTOS Assert");
    std::memset(pointer, 0, size);
    return pointer;
}

void* BlockHeap::calloc(size_t count, size_t size) {
    uint64_t total = uint64_t(count) * uint64_t(size);
    if((size && total / size != count) || total > 0xFFFFFFFFu) return nullptr;
    return malloc(size_t(total));
}

void* BlockHeap::realloc(void* pointer, size_t size) {
    if(size == 0) {
        free(pointer);
        return nullptr;
    }
    void* moved = malloc(size);
    if(pointer) {
        size_t old_usable = usable_size(pointer);
        std::memcpy(moved, pointer, old_usable < size ? old_usable : size);
        free(pointer);
    }
    return moved;
}

void BlockHeap::free(void* pointer) {
    if(!pointer) return;
    suspend();
    release_block(pointer);
    resume();
}

size_t BlockHeap::max_free_block() {
    size_t largest = 0;
    for_each_free_block([&](void*, size_t size) {
        if(size > largest) largest = size;
    });
    return largest;
}

} // namespace teko_heap
