/*
 * Checks the streaming decoder for gzip and heatshrink against the plain bytes it should give
 * back. A sample text is compressed in memory, Source hands the result to the decoder in limited
 * pieces, and the tests compare reads, seeks, resets and the reported position with the original.
 * Tests on CompressKinds must call prepare first, since it sets the plain copy, the source and the
 * decoder that the helpers share. Two further tests cover refused settings and damaged data.
 */
#include <toolbox/compress/compress.h>

#include <lzss_encoder.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Text-like data with repeats, so both encoders emit back-references.
Bytes sample(size_t size) {
    Bytes out;
    const char* words[] = {"alpha ", "beta ", "gamma ", "delta\n", "epsilon "};
    uint32_t seed = 7;
    while(out.size() < size) {
        // The unsigned product wraps by definition, so the fixed seed gives the same text
        // everywhere. The word is picked from the upper bits because the low bits of such a
        // generator repeat quickly.
        seed = seed * 1103515245u + 12345u;
        const char* w = words[(seed >> 16) % 5];
        out.insert(out.end(), w, w + std::strlen(w));
        // Roughly one word in seven is followed by a stray byte, which breaks up the repeats.
        if((seed >> 24) % 7 == 0) out.push_back(uint8_t(seed >> 8));
    }
    // The last word may run past the requested size.
    out.resize(size);
    return out;
}

Bytes gzip(const Bytes& in) {
    z_stream s{};
    // Window bits of 31 are 15 plus 16, which asks zlib for a 32 KiB window and a gzip wrapper.
    EXPECT_EQ(deflateInit2(&s, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY), Z_OK);
    Bytes out(deflateBound(&s, uLong(in.size())) + 32);
    s.next_in = const_cast<uint8_t*>(in.data());
    s.avail_in = uInt(in.size());
    s.next_out = out.data();
    s.avail_out = uInt(out.size());
    // The whole input goes through in one call, which works only because the output was sized from
    // deflateBound.
    EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

// Compressed bytes handed out in pieces of at most `chunk`; optionally one failing call.
struct Source {
    Bytes data;
    size_t chunk = 1000;
    size_t at = 0;
    // Counts from zero; -1 never matches, so by default no call fails.
    int fail_on_call = -1;
    int calls = 0;

    static ssize_t read(void* context, uint8_t* buffer, size_t size) {
        auto* self = static_cast<Source*>(context);
        // With fail_on_call at 5 the sixth call fails. It consumes nothing, and later calls carry
        // on from the same place.
        if(self->calls++ == self->fail_on_call) return -1;
        // Once all data is handed out this is 0, which tells the decoder that the input has ended.
        size_t n = std::min({size, self->chunk, self->data.size() - self->at});
        std::memcpy(buffer, self->data.data() + self->at, n);
        self->at += n;
        return ssize_t(n);
    }
};

struct Kind {
    const char* label;
    CompressType type;
    CompressConfigHeatshrink config;
};

struct DecoderDeleter {
    void operator()(CompressStreamDecoder* d) const { compress_stream_decoder_free(d); }
};
using DecoderPtr = std::unique_ptr<CompressStreamDecoder, DecoderDeleter>;

class CompressKinds : public ::testing::TestWithParam<Kind> {
  protected:
    void prepare(const Bytes& plain) {
        plain_ = plain;
        const Kind& k = GetParam();
        // The encoder must use the same window and lookahead as the decoder's config, or the bit
        // stream would be misread. The gzip row leaves its config empty.
        source_.data = k.type == CompressTypeGzip
                           ? gzip(plain)
                           : lzss_test::encode(plain, k.config.window_sz2, k.config.lookahead_sz2);
        decoder_.reset(compress_stream_decoder_alloc(k.type, &k.config, Source::read, &source_));
        ASSERT_NE(decoder_, nullptr);
    }
    Bytes read(size_t size) {
        Bytes out(size);
        // An error comes back as an empty result. Tests that must tell -1 from 0 call the decoder
        // directly.
        ssize_t got = compress_stream_decoder_read(decoder_.get(), out.data(), size);
        out.resize(got < 0 ? 0 : size_t(got));
        return out;
    }
    Bytes slice(size_t from, size_t size) const {
        // Only the end is clipped to the sample; from must lie within it.
        return Bytes(plain_.begin() + from, plain_.begin() + std::min(plain_.size(), from + size));
    }
    bool heatshrink() const { return GetParam().type == CompressTypeHeatshrink; }

    Bytes plain_;
    // Declared before decoder_, so it is destroyed after the decoder that holds its address.
    Source source_;
    DecoderPtr decoder_;
};

TEST_P(CompressKinds, ReadsInUnevenPiecesAndEndsAtTheStreamEnd) {
    prepare(sample(50000));
    source_.chunk = 777;
    Bytes got;
    size_t piece = 1;
    while(got.size() + piece <= plain_.size()) {
        Bytes part = read(piece);
        ASSERT_EQ(part.size(), piece) << "at " << got.size();
        got.insert(got.end(), part.begin(), part.end());
        // Gives sizes 1, 4, 13, 40, 121 and so on, never above 4099, so reads keep crossing the
        // 777-byte source pieces at different places.
        piece = piece * 3 % 4099 + 1;
    }
    const size_t left = plain_.size() - got.size();
    Bytes tail(left + 1);
    const ssize_t last = compress_stream_decoder_read(decoder_.get(), tail.data(), tail.size());
    if(heatshrink()) {
        // One byte more than remains fails instead of waiting for input that never comes.
        EXPECT_EQ(last, -1);
    } else {
        ASSERT_EQ(last, ssize_t(left));
        tail.resize(left);
        got.insert(got.end(), tail.begin(), tail.end());
        EXPECT_EQ(got, plain_);
        EXPECT_EQ(compress_stream_decoder_read(decoder_.get(), tail.data(), 1), 0);
    }
    // Holds for heatshrink too: its last read failed, yet the bytes it produced before failing are
    // counted.
    EXPECT_EQ(compress_stream_decoder_tell(decoder_.get()), plain_.size());
}

TEST_P(CompressKinds, ExactRemainderSucceeds) {
    // The two reads take exactly 3000 bytes, so even heatshrink, which fails when asked for one
    // byte more, must succeed.
    prepare(sample(3000));
    EXPECT_EQ(read(1000), slice(0, 1000));
    EXPECT_EQ(read(2000), slice(1000, 2000));
}

TEST_P(CompressKinds, SeeksForwardAndResetsToTheStart) {
    prepare(sample(40000));
    EXPECT_EQ(read(10), slice(0, 10));
    const int calls = source_.calls;
    EXPECT_TRUE(compress_stream_decoder_seek(decoder_.get(), 10)); // current position: no reading
    EXPECT_EQ(source_.calls, calls);
    EXPECT_TRUE(compress_stream_decoder_seek(decoder_.get(), 30000));
    EXPECT_EQ(compress_stream_decoder_tell(decoder_.get()), 30000u);
    EXPECT_EQ(read(100), slice(30000, 100));

    EXPECT_TRUE(compress_stream_decoder_reset(decoder_.get()));
    // The decoder knows its source only through the read callback and can't rewind it, so the
    // caller has to do that along with the reset.
    source_.at = 0;
    EXPECT_EQ(compress_stream_decoder_tell(decoder_.get()), 0u);
    EXPECT_EQ(read(500), slice(0, 500));
}

TEST_P(CompressKinds, SeekPastTheEndFails) {
    prepare(sample(1000));
    EXPECT_FALSE(compress_stream_decoder_seek(decoder_.get(), 5000));
}

TEST_P(CompressKinds, FailedSourceReadKeepsThePositionTrue) {
    prepare(sample(60000));
    source_.chunk = 512;
    // At most five pieces of 512 bytes, 2560 compressed bytes, arrive before the failure, too few
    // for the 40000 bytes asked for.
    source_.fail_on_call = 5;
    Bytes out(40000);
    EXPECT_EQ(compress_stream_decoder_read(decoder_.get(), out.data(), out.size()), -1);
    // Whatever the failed read produced is counted, so a later seek lands on the right bytes.
    const size_t at = compress_stream_decoder_tell(decoder_.get());
    EXPECT_GT(at, 0u);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + ptrdiff_t(at), plain_.begin()));
    // The source fails only once, so the seek can go on from the true position.
    ASSERT_TRUE(compress_stream_decoder_seek(decoder_.get(), at + 100));
    EXPECT_EQ(read(50), slice(at + 100, 50));
}

INSTANTIATE_TEST_SUITE_P(Kinds, CompressKinds,
                         ::testing::Values(Kind{"heatshrink_8_4", CompressTypeHeatshrink, {8, 4, 16384}},
                                           Kind{"heatshrink_13_6_small_buffer", CompressTypeHeatshrink, {13, 6, 64}},
                                           Kind{"gzip", CompressTypeGzip, {}}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(Compress, RefusesHeatshrinkSizesTheDecoderCannotUse) {
    Source source;
    // Heatshrink takes window sizes from 4 to 15 bits and a lookahead smaller than the window; the
    // rows break the lower limit, the upper limit and that relation.
    for(CompressConfigHeatshrink config : {CompressConfigHeatshrink{3, 2, 100}, CompressConfigHeatshrink{16, 4, 100},
                                           CompressConfigHeatshrink{8, 8, 100}}) {
        EXPECT_EQ(compress_stream_decoder_alloc(CompressTypeHeatshrink, &config, Source::read, &source), nullptr);
    }
}

TEST(Compress, CorruptGzipFailsTheRead) {
    Source source;
    source.data = gzip(sample(5000));
    // The plain gzip header is 10 bytes long, so it stays intact and the damage falls on the
    // deflate data behind it.
    for(size_t i = 10; i < 40; i++) source.data[i] ^= 0x5A;
    // Gzip needs no config, so null is passed.
    DecoderPtr decoder(compress_stream_decoder_alloc(CompressTypeGzip, nullptr, Source::read, &source));
    Bytes out(5000);
    EXPECT_EQ(compress_stream_decoder_read(decoder.get(), out.data(), out.size()), -1);
}

} // namespace
