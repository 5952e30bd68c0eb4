/*
 * Turns a byte vector into a stream of tokens: a 1 bit and a literal byte, or a 0 bit with the
 * distance less one and the length less one, most significant bit first. At each position the
 * encoder searches earlier input for a match, writes one token and enters the covered positions
 * for later searches.
 */
#pragma once

// Test-side LZSS encoder producing streams for the heatshrink decoder: greedy matching over hash chains.
// Not tuned for ratio; its output only has to be a valid stream of the format.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lzss_test {

class BitWriter {
  public:
    void put(uint32_t value, unsigned bits) {
        for(unsigned i = bits; i-- > 0;) {
            current_ = static_cast<uint8_t>((current_ << 1) | ((value >> i) & 1u));
            if(++used_ == 8) {
                out_.push_back(current_);
                current_ = 0;
                used_ = 0;
            }
        }
    }
    std::vector<uint8_t> finish() {
        // The last byte is filled with zero bits on the right. At most 7 are added, fewer than the
        // 8 bits of the smallest reference the decoder allows (1 + 4 + 3), so they cannot pass for
        // one.
        if(used_ > 0) out_.push_back(static_cast<uint8_t>(current_ << (8 - used_)));
        used_ = 0;
        current_ = 0;
        return std::move(out_);
    }

  private:
    std::vector<uint8_t> out_;
    uint8_t current_ = 0;
    unsigned used_ = 0;
};

inline std::vector<uint8_t> encode(const std::vector<uint8_t>& input, unsigned window_sz2, unsigned lookahead_sz2) {
    const size_t window = size_t{1} << window_sz2;
    const size_t max_len = size_t{1} << lookahead_sz2;
    // A back-reference must beat the literals it replaces.
    const size_t min_len = (1 + window_sz2 + lookahead_sz2) / 9 + 1;
    constexpr size_t kHashSize = 1 << 16;
    constexpr int kChainLimit = 128;
    std::vector<int64_t> head(kHashSize, -1);
    std::vector<int64_t> prev(input.size(), -1);
    auto hash_at = [&](size_t i) { return ((input[i] << 8) ^ (input[i + 1] << 4) ^ input[i + 2]) & (kHashSize - 1); };
    auto insert = [&](size_t i) {
        // The hash reads three bytes, so the last two positions are never entered.
        if(i + 2 >= input.size()) return;
        const size_t h = hash_at(i);
        prev[i] = head[h];
        head[h] = static_cast<int64_t>(i);
    };

    BitWriter bits;
    size_t pos = 0;
    while(pos < input.size()) {
        size_t best_len = 0;
        size_t best_dist = 0;
        if(pos + 2 < input.size()) {
            int64_t candidate = head[hash_at(pos)];
            for(int step = 0; candidate >= 0 && step < kChainLimit; step++) {
                const size_t dist = pos - static_cast<size_t>(candidate);
                // Chains run from the newest position back, so later candidates are farther still.
                // A distance equal to window is allowed: 256 is stored as 255 in 8 bits.
                if(dist > window) break;
                size_t len = 0;
                // The match may run past pos into the bytes being encoded, so one reference can
                // cover a long run.
                while(len < max_len && pos + len < input.size() &&
                      input[static_cast<size_t>(candidate) + len] == input[pos + len]) {
                    len++;
                }
                if(len > best_len) {
                    best_len = len;
                    best_dist = dist;
                }
                candidate = prev[static_cast<size_t>(candidate)];
            }
        }
        // With exponents 8 and 4 a reference costs 13 bits, so min_len is 13 / 9 + 1 = 2, and it
        // replaces at least 18 bits of literals.
        if(best_len >= min_len) {
            bits.put(0, 1);
            bits.put(static_cast<uint32_t>(best_dist - 1), window_sz2);
            bits.put(static_cast<uint32_t>(best_len - 1), lookahead_sz2);
            for(size_t i = 0; i < best_len; i++) insert(pos + i);
            pos += best_len;
        } else {
            bits.put(1, 1);
            bits.put(input[pos], 8);
            insert(pos);
            pos++;
        }
    }
    return bits.finish();
}

} // namespace lzss_test
