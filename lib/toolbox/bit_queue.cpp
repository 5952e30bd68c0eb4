/*
 * Reads bit fields from a byte buffer, most significant bit first, with the cursor kept in the
 * queue between calls; the buffer is borrowed, so it must outlive the queue.
 */
#include <toolbox/bit_queue.h>

#include <core/check.h>

extern "C" void bit_queue_init(BitQ* queue, const uint8_t* buffer, size_t size_bits) {
    teko_check(queue);
    teko_check(buffer);
    *queue = BitQ{buffer, (size_bits + 7) / 8, size_bits, 0, 0, 0};
}

extern "C" size_t bit_queue_read(BitQ* queue, size_t width) {
    teko_check(queue);
    teko_check(width <= 32);
    size_t result = 0;
    size_t wanted = width;
    while(wanted > 0 && queue->bit_pos_total < queue->size_bits) {
        if(queue->bit_pos == 8) {
            queue->byte_pos++;
            queue->bit_pos = 0;
        }
        const size_t available = 8 - queue->bit_pos;
        const size_t take = available < wanted ? available : wanted;
        // With 0xB4 (10110100), a read of 3 gives 101 = 5; a following read of 2 shifts by 5 - 2 =
        // 3 and gives 10 = 2.
        const size_t bits = (queue->buffer[queue->byte_pos] >> (available - take)) & ((1u << take) - 1);
        result = (result << take) | bits;
        queue->bit_pos += take;
        queue->bit_pos_total += take;
        wanted -= take;
    }
    return result;
}

extern "C" bool bit_queue_end(const BitQ* queue) {
    teko_check(queue);
    return queue->bit_pos_total >= queue->size_bits;
}
