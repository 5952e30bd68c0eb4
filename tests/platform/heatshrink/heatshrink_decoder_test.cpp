/*
 * Checks the heatshrink decoder through its sink, poll and finish calls. Small hand-written
 * streams pin down the bit format, and longer data goes through the test encoder and back with
 * several buffer and chunk sizes. Both use one driver loop that feeds input, drains output after
 * each sink and reports a failure instead of hanging. The other tests look at result codes and
 * counts at the edges: full input, pending output, cut streams, reset, refused sizes and null
 * pointers.
 */
#include "heatshrink_decoder.h"
#include "lzss_encoder.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// unique_ptr does not call its deleter on null, so a refused allocation is never passed to
// heatshrink_decoder_free.
struct DecoderDeleter {
    void operator()(HeatshrinkDecoder* d) const { heatshrink_decoder_free(d); }
};
using DecoderPtr = std::unique_ptr<HeatshrinkDecoder, DecoderDeleter>;

DecoderPtr make_decoder(size_t input_size, uint8_t window_sz2, uint8_t lookahead_sz2) {
    return DecoderPtr(heatshrink_decoder_alloc(input_size, window_sz2, lookahead_sz2));
}

// Drives the decoder the way a stream reader does: sink in chunks of `in_chunk`, poll into chunks of
// `out_chunk`, finish once the input is gone.
Bytes decode(HeatshrinkDecoder* d, const Bytes& in, size_t in_chunk, size_t out_chunk) {
    Bytes out;
    std::vector<uint8_t> buf(out_chunk);
    size_t fed = 0;
    // Polls until the decoder no longer reports More. An error code is recorded by the expectation
    // and also ends the loop, as it is not More. Only the first produced bytes of buf are new in
    // each round.
    auto drain = [&] {
        for(;;) {
            size_t produced = 0;
            const HeatshrinkPollResult r = heatshrink_decoder_poll(d, buf.data(), buf.size(), &produced);
            EXPECT_GE(r, 0);
            EXPECT_LE(produced, buf.size());
            out.insert(out.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(produced));
            if(r != HeatshrinkPollResultMore) return;
        }
    };
    while(fed < in.size()) {
        const size_t chunk = std::min(in_chunk, in.size() - fed);
        size_t off = 0;
        // A sink that takes nothing is accepted once, while the input buffer is full. The drain
        // after it should free the buffer, so a second zero in a row means the decoder is stuck,
        // and the loop ends with a failure instead of running for ever.
        for(int stalls = 0; off < chunk;) {
            size_t consumed = 0;
            const HeatshrinkSinkResult r = heatshrink_decoder_sink(d, in.data() + fed + off, chunk - off, &consumed);
            EXPECT_GE(r, 0);
            off += consumed;
            stalls = consumed == 0 ? stalls + 1 : 0;
            if(stalls > 1) {
                ADD_FAILURE() << "decoder takes no input after " << fed + off << " bytes";
                return out;
            }
            drain();
        }
        fed += chunk;
    }
    // Finish answers More while output is still held back, and each drain should reduce it. The
    // guard turns a decoder that never gets there into a failure after about a million rounds; an
    // error code ends the loop as well.
    for(int guard = 0; heatshrink_decoder_finish(d) == HeatshrinkFinishResultMore; guard++) {
        if(guard > 1 << 20) {
            ADD_FAILURE() << "finish never reports done";
            break;
        }
        drain();
    }
    return out;
}

Bytes text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// Gives the same bytes for the same kind and size, since the generator is seeded with a constant.
// A kind other than random or run gives the word text.
Bytes sample(const std::string& kind, size_t size) {
    Bytes data(size);
    std::mt19937 rng(1234);
    if(kind == "random") {
        for(auto& b : data) b = static_cast<uint8_t>(rng());
    } else if(kind == "run") {
        for(auto& b : data) b = 'z';
    } else { // text-like: words from a small vocabulary, so matches of every length and distance show up
        static const char* words[] = {"status ", "desk ", "light ", "timer ", "a ", "update\n", "0123456789 "};
        size_t i = 0;
        while(i < size) {
            for(const char* c = words[rng() % 7]; *c && i < size; c++) data[i++] = static_cast<uint8_t>(*c);
        }
    }
    return data;
}

// Streams written out by hand, bit by bit, so the format is checked independently of the test encoder.
struct HandVector {
    // Becomes part of the test name, so it has to be unique in the suite and made of letters,
    // digits and underscores.
    const char* name;
    uint8_t window_sz2;
    uint8_t lookahead_sz2;
    Bytes compressed;
    Bytes expected;
};

class HeatshrinkHandVectors : public ::testing::TestWithParam<HandVector> {};

TEST_P(HeatshrinkHandVectors, DecodesWholeAndByteByByte) {
    const HandVector& v = GetParam();
    // The chunk size applies to input and output alike. With one byte each way, fields are split
    // across sinks and the 6-byte copy of the first vector is interrupted after each byte.
    for(size_t chunk : {size_t{1}, v.compressed.size()}) {
        auto d = make_decoder(8, v.window_sz2, v.lookahead_sz2);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(decode(d.get(), v.compressed, chunk, chunk), v.expected) << "chunk " << chunk;
        EXPECT_EQ(heatshrink_decoder_output_count(d.get()), v.expected.size());
    }
}

// In the first vector the reference has distance 3 and length 6, so the second half of the copy
// reads bytes that the first half has just written: abc grows by abcabc.
INSTANTIATE_TEST_SUITE_P(
    Format, HeatshrinkHandVectors,
    ::testing::Values(
        // 1 'a' 1 'b' 1 'c' 0 dist-1=2 (8 bits) len-1=5 (4 bits): 40 bits, no padding.
        HandVector{"overlapping_backref", 8, 4, {0xB0, 0xD8, 0xAC, 0x60, 0x25}, text("abcabcabc")},
        // 1 'x' 0 dist-1=0 (12 bits) len-1=15 (4 bits), 6 padding bits: fields straddle three bytes.
        HandVector{"wide_window_fields", 12, 4, {0xBC, 0x00, 0x03, 0xC0}, text(std::string(17, 'x'))},
        // A reference before the first byte reads the zero-filled window.
        HandVector{"reference_before_start", 4, 3, {0x03}, Bytes(4, 0)},
        // 0 dist-1=0 (15 bits) len-1=0x3FFF (14 bits): the largest sizes, whose fields exceed a byte.
        HandVector{"largest_sizes", 15, 14, {0x00, 0x00, 0xFF, 0xFC}, Bytes(16384, 0)},
        // Lone literal; the 7 zero padding bits are not taken for a reference.
        HandVector{"padding_only", 8, 4, {0xB0, 0x80}, text("a")}),
    [](const auto& info) { return std::string(info.param.name); });

// One stream to encode and decode. The test name is built from the two exponents and the kind but
// not from size, so entries that differ only in size would clash.
struct RoundTrip {
    uint8_t window_sz2;
    uint8_t lookahead_sz2;
    const char* kind;
    size_t size;
};

class HeatshrinkRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(HeatshrinkRoundTrip, AnyChunkingGivesTheOriginal) {
    const RoundTrip& c = GetParam();
    const Bytes original = sample(c.kind, c.size);
    const Bytes compressed = lzss_test::encode(original, c.window_sz2, c.lookahead_sz2);
    struct Chunking {
        // Capacity of the decoder's input buffer, then the most offered per sink and the most
        // taken per poll. 100000 is more than any of the streams holds, so those rows offer the
        // whole input at once.
        size_t input_buffer, in_chunk, out_chunk;
    };
    for(const Chunking& k : {Chunking{1, 1, 1}, Chunking{3, 2, 7}, Chunking{64, 5, 1}, Chunking{16384, 100000, 3},
                             Chunking{16384, 100000, 100000}}) {
        auto d = make_decoder(k.input_buffer, c.window_sz2, c.lookahead_sz2);
        ASSERT_NE(d, nullptr);
        const Bytes out = decode(d.get(), compressed, k.in_chunk, k.out_chunk);
        ASSERT_EQ(out.size(), original.size())
            << "buffer " << k.input_buffer << " in " << k.in_chunk << " out " << k.out_chunk;
        EXPECT_TRUE(out == original);
        EXPECT_EQ(heatshrink_decoder_output_count(d.get()), original.size());
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, HeatshrinkRoundTrip,
                         ::testing::Values(RoundTrip{4, 3, "text", 3000}, RoundTrip{8, 4, "text", 6000},
                                           RoundTrip{8, 4, "random", 2000}, RoundTrip{10, 5, "text", 6000},
                                           RoundTrip{11, 4, "run", 5000}, RoundTrip{13, 6, "text", 20000},
                                           RoundTrip{15, 14, "run", 40000}, RoundTrip{15, 8, "text", 40000}),
                         [](const auto& info) {
                             // Appended piece by piece: GCC 12 at -O3 misreads `"w" + std::string&&`.
                             std::string name = "w";
                             name.append(std::to_string(info.param.window_sz2)).append("_l");
                             name.append(std::to_string(info.param.lookahead_sz2)).append("_");
                             return name.append(info.param.kind);
                         });

TEST(HeatshrinkDecoder, AcceptsOnlyValidSizes) {
    struct Case {
        uint8_t window, lookahead;
        bool valid;
    };
    // The cases sit on both sides of the limits: the window exponent runs from 4 to 15 and the
    // lookahead from 3 to one below the window, so 8/7 passes and 8/8 does not.
    for(const Case& c : {Case{3, 2, false}, Case{4, 2, false}, Case{4, 3, true}, Case{8, 7, true}, Case{8, 8, false},
                         Case{15, 14, true}, Case{16, 4, false}}) {
        EXPECT_EQ(heatshrink_decoder_params_valid(c.window, c.lookahead), c.valid)
            << int(c.window) << "/" << int(c.lookahead);
        auto d = make_decoder(16, c.window, c.lookahead);
        EXPECT_EQ(d != nullptr, c.valid);
    }
    EXPECT_EQ(make_decoder(0, 8, 4), nullptr);
}

TEST(HeatshrinkDecoder, SinkStopsWhenTheInputBufferIsFull) {
    const Bytes compressed = lzss_test::encode(sample("random", 64), 8, 4);
    auto d = make_decoder(4, 8, 4);
    size_t consumed = 99;
    EXPECT_EQ(heatshrink_decoder_sink(d.get(), compressed.data(), compressed.size(), &consumed),
              HeatshrinkSinkResultOk);
    EXPECT_EQ(consumed, 4u);
    EXPECT_EQ(heatshrink_decoder_sink(d.get(), compressed.data() + 4, compressed.size() - 4, &consumed),
              HeatshrinkSinkResultFull);
    EXPECT_EQ(consumed, 0u);

    uint8_t out[64];
    size_t produced = 0;
    EXPECT_EQ(heatshrink_decoder_poll(d.get(), out, sizeof out, &produced), HeatshrinkPollResultEmpty);
    EXPECT_EQ(produced, 3u); // 32 bits hold three 9-bit literals; the fourth waits for its last bits
    // The 5 bits left over, 32 - 27, have already been moved out of the input buffer, so nothing
    // is pending and the next sink can take 4 full bytes again.
    EXPECT_EQ(heatshrink_decoder_input_pending(d.get()), 0u);
    EXPECT_EQ(heatshrink_decoder_sink(d.get(), compressed.data() + 4, compressed.size() - 4, &consumed),
              HeatshrinkSinkResultOk);
    EXPECT_EQ(consumed, 4u);
}

TEST(HeatshrinkDecoder, FinishReportsPendingOutput) {
    auto d = make_decoder(16, 8, 4);
    const Bytes compressed = {0xB0, 0xD8, 0xAC, 0x60, 0x25}; // "abcabcabc"
    size_t consumed = 0;
    ASSERT_EQ(heatshrink_decoder_sink(d.get(), compressed.data(), compressed.size(), &consumed),
              HeatshrinkSinkResultOk);
    uint8_t out[4];
    size_t produced = 0;
    // The 9 output bytes leave in polls of 4, 4 and 1. A poll that fills out reports More, the one
    // with room to spare reports Empty. Finish in between has to answer More, as the copy is still
    // under way.
    EXPECT_EQ(heatshrink_decoder_poll(d.get(), out, sizeof out, &produced), HeatshrinkPollResultMore);
    EXPECT_EQ(produced, 4u);
    EXPECT_EQ(heatshrink_decoder_finish(d.get()), HeatshrinkFinishResultMore);
    EXPECT_EQ(heatshrink_decoder_poll(d.get(), out, sizeof out, &produced), HeatshrinkPollResultMore);
    EXPECT_EQ(heatshrink_decoder_poll(d.get(), out, sizeof out, &produced), HeatshrinkPollResultEmpty);
    EXPECT_EQ(produced, 1u);
    EXPECT_EQ(heatshrink_decoder_finish(d.get()), HeatshrinkFinishResultDone);
    EXPECT_EQ(heatshrink_decoder_output_count(d.get()), 9u);
}

TEST(HeatshrinkDecoder, TruncatedStreamStopsShortWithoutInventingBytes) {
    const Bytes original = sample("text", 4000);
    Bytes compressed = lzss_test::encode(original, 10, 5);
    compressed.resize(compressed.size() / 2);
    auto d = make_decoder(64, 10, 5);
    const Bytes out = decode(d.get(), compressed, 17, 13);
    // Asserted, not just expected: the std::equal below reads out.size() bytes from original and
    // would run past its end if out were longer.
    ASSERT_LT(out.size(), original.size());
    EXPECT_TRUE(std::equal(out.begin(), out.end(), original.begin()));
    // The token that the cut left incomplete is dropped; its bits do not keep finish from
    // reporting done.
    EXPECT_EQ(heatshrink_decoder_finish(d.get()), HeatshrinkFinishResultDone);
}

TEST(HeatshrinkDecoder, ResetRestartsTheStream) {
    const Bytes original = sample("text", 3000);
    const Bytes compressed = lzss_test::encode(original, 9, 4);
    auto d = make_decoder(32, 9, 4);
    // Stop half-way with input still buffered and a reference in progress.
    const Bytes half(compressed.begin(), compressed.begin() + static_cast<std::ptrdiff_t>(compressed.size() / 2));
    decode(d.get(), half, 7, 5);
    ASSERT_GT(heatshrink_decoder_output_count(d.get()), 0u);
    heatshrink_decoder_reset(d.get());
    EXPECT_EQ(heatshrink_decoder_output_count(d.get()), 0u);
    EXPECT_EQ(heatshrink_decoder_input_pending(d.get()), 0u);
    // Leftover bits or an unfinished copy would shift all that follows, so an exact match shows
    // that reset cleared them too.
    EXPECT_TRUE(decode(d.get(), compressed, 11, 9) == original);
}

TEST(HeatshrinkDecoder, NullArgumentsAreErrors) {
    auto d = make_decoder(16, 8, 4);
    uint8_t buf[4] = {};
    size_t n = 0;
    EXPECT_EQ(heatshrink_decoder_sink(nullptr, buf, 1, &n), HeatshrinkSinkResultErrorNull);
    EXPECT_EQ(heatshrink_decoder_sink(d.get(), nullptr, 1, &n), HeatshrinkSinkResultErrorNull);
    EXPECT_EQ(heatshrink_decoder_sink(d.get(), buf, 1, nullptr), HeatshrinkSinkResultErrorNull);
    EXPECT_EQ(heatshrink_decoder_poll(nullptr, buf, 1, &n), HeatshrinkPollResultErrorNull);
    EXPECT_EQ(heatshrink_decoder_poll(d.get(), nullptr, 1, &n), HeatshrinkPollResultErrorNull);
    EXPECT_EQ(heatshrink_decoder_poll(d.get(), buf, 1, nullptr), HeatshrinkPollResultErrorNull);
    EXPECT_EQ(heatshrink_decoder_finish(nullptr), HeatshrinkFinishResultErrorNull);
}

} // namespace
