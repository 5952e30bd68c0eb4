#include "log_storage_base.h"

#include <core/check.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kNone = SIZE_MAX;

size_t first_lf(const uint8_t* buffer, size_t from, size_t to) {
    for(size_t i = from; i < to; i++) {
        if(buffer[i] == '\n') return i;
    }
    return kNone;
}

size_t last_lf(const uint8_t* buffer, size_t from, size_t to) {
    for(size_t i = to; i > from; i--) {
        if(buffer[i - 1] == '\n') return i - 1;
    }
    return kNone;
}

} // namespace

extern "C" {

void log_storage_base_init(LogStorageBase* base, size_t buffer_size) {
    teko_check(base && buffer_size > 0);
    base->buffer = static_cast<uint8_t*>(calloc(1, buffer_size));
    base->buffer_size = buffer_size;
    base->head_idx = 0;
    base->did_wrap = false;
}

void log_storage_base_deinit(LogStorageBase* base) {
    teko_check(base);
    free(base->buffer);
    base->buffer = nullptr;
}

void log_storage_base_internal_capture(LogStorageBase* base, const uint8_t* data, size_t length) {
    teko_check(base && (data || length == 0));
    const size_t size = base->buffer_size;
    if(length > size) return;
    if(base->head_idx >= size) {
        // A head at the end means the buffer is full: the next byte overwrites the oldest, at 0.
        base->head_idx = 0;
        base->did_wrap = true;
    }
    const size_t to_end = size - base->head_idx;
    if(length <= to_end) {
        memcpy(base->buffer + base->head_idx, data, length);
        base->head_idx += length;
    } else {
        memcpy(base->buffer + base->head_idx, data, to_end);
        memcpy(base->buffer, data + to_end, length - to_end);
        base->head_idx = length - to_end;
        base->did_wrap = true;
    }
}

void log_storage_base_internal_snapshot(const LogStorageBase* base, LogStorageBaseSnapshot* snapshot) {
    teko_check(base && snapshot);
    memset(snapshot, 0, sizeof(*snapshot));
    const uint8_t* buffer = base->buffer;
    const size_t size = base->buffer_size;
    if(!base->did_wrap) {
        const size_t end = last_lf(buffer, 0, base->head_idx);
        if(end != kNone) snapshot->chunks[0] = {buffer, end + 1};
        return;
    }
    // The oldest byte is at the head; a head at the end is read from 0, never at buffer_size.
    const size_t head = base->head_idx % size;
    size_t first = first_lf(buffer, head, size);
    if(first == kNone) first = first_lf(buffer, 0, head);
    size_t last = last_lf(buffer, 0, head);
    if(last == kNone) last = last_lf(buffer, head, size);
    if(first == kNone || first == last) return;
    const size_t start = (first + 1) % size;
    const size_t end = (last + 1) % size;
    if(start < end) {
        snapshot->chunks[0] = {buffer + start, end - start};
    } else {
        snapshot->chunks[0] = {buffer + start, size - start};
        snapshot->chunks[1] = {buffer, end};
    }
}

} // extern "C"
