/*
 * Checks four byte-level helpers against fixed vectors, against zlib and by round trips: CRC-32,
 * SHA-256, run-length coding and a bit reader. The run-length tests go through encode() and
 * decode(), which allocate the destination, plant a guard byte behind it and report success
 * through a flag. Tables pin the exact record format first, then seeded random data exercises the
 * same wrappers with mixed and malformed input.
 */
#include <toolbox/bit_queue.h>
#include <toolbox/crc32_calc.h>
#include <toolbox/rle_encode.h>
#include <toolbox/sha256_calc.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// ---- CRC-32

TEST(Crc32, KnownVectorsAndContinuation) {
    const std::string check = "123456789";
    EXPECT_EQ(crc32_calc_buffer(0, check.data(), check.size()), 0xCBF43926u);
    EXPECT_EQ(crc32_calc_buffer(0, nullptr, 0), 0u);
    EXPECT_EQ(crc32_calc_buffer(0x12345678, nullptr, 0), 0x12345678u);

    // A finished CRC can be passed back as the seed for the next piece. Splits 0 and 9 hand over
    // an empty piece on one side, which must leave the value as it was.
    for(size_t split = 0; split <= check.size(); split++) {
        const uint32_t first = crc32_calc_buffer(0, check.data(), split);
        EXPECT_EQ(crc32_calc_buffer(first, check.data() + split, check.size() - split), 0xCBF43926u) << split;
    }
}

// Agreement with zlib for nonzero seeds as well shows that the seed has the same meaning in both,
// so values from one can be continued by the other. The generator's fixed seed keeps failures
// repeatable.
TEST(Crc32, MatchesZlibOnRandomBuffersAndSeeds) {
    std::mt19937 random(7);
    for(size_t size : {1u, 2u, 3u, 15u, 16u, 255u, 4096u, 10007u}) {
        Bytes data(size);
        for(auto& b : data) b = (uint8_t)random();
        for(uint32_t seed : {0u, 0x12345678u, 0xFFFFFFFFu}) {
            EXPECT_EQ(crc32_calc_buffer(seed, data.data(), size), (uint32_t)crc32(seed, data.data(), (uInt)size))
                << "size " << size << " seed " << seed;
        }
    }
}

// ---- SHA-256

TEST(Sha256, DigestsAndHexTextAppended) {
    struct Case {
        std::string input;
        const char* hex;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000, 'a'), "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3"},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.input.substr(0, 10));
        unsigned char digest[32];
        sha256_calc_buffer(reinterpret_cast<const uint8_t*>(c.input.data()), c.input.size(), digest);
        char hex[65];
        // The size 3 covers two digits and a terminator. Every following pair overwrites the
        // previous terminator, and the last one lands in hex[64], hence the 65 bytes.
        for(size_t i = 0; i < 32; i++) snprintf(hex + 2 * i, 3, "%02x", digest[i]);
        EXPECT_STREQ(hex, c.hex);

        // Whatever the string held before is replaced, as with the checksums of files.
        TekoString* text = teko_string_alloc_set_str("sha256:");
        sha256_string_calc_buffer(reinterpret_cast<const uint8_t*>(c.input.data()), c.input.size(), text);
        EXPECT_EQ(std::string(teko_string_get_cstr(text)), c.hex);
        teko_string_free(text);
    }
}

// The unequal texts differ in the last digit, in the first digit, by one digit missing and by one
// digit added, so comparing just a common prefix would not pass. Two empty texts count as equal.
TEST(Sha256, DigestTextsEqualOnlyWhenEveryByteAndTheLengthAgree) {
    const char* digest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    struct Case {
        const char* other;
        bool equal;
    } cases[] = {
        {"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", true},
        {"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ae", false},
        {"ca7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", false},
        {"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015a", false},
        {"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad0", false},
        {"", false},
    };
    for(const Case& c : cases) EXPECT_EQ(sha256_string_equal(digest, c.other), c.equal) << c.other;
    EXPECT_TRUE(sha256_string_equal("", ""));
}

// ---- run-length coding

Bytes encode(const Bytes& src, size_t blk_size, size_t dest_len, bool* ok) {
    // The extra byte is not announced to the encoder, which is told dest_len; if it changes from
    // 0xEE, the encoder ran past its limit.
    Bytes dest(dest_len + 1, 0xEE);
    // Starting from 99 proves that a refused encoding really stores 0 as the length instead of
    // leaving the variable alone.
    size_t result_len = 99;
    *ok = rle_compress(src.data(), src.size(), dest.data(), dest_len, blk_size, &result_len);
    EXPECT_EQ(dest[dest_len], 0xEE) << "wrote past the destination";
    if(!*ok) {
        EXPECT_EQ(result_len, 0u);
        return {};
    }
    dest.resize(result_len);
    return dest;
}

// Mirrors encode() with the same guard byte, but leaves the reported length unchecked when
// decoding fails. Callers then get an empty vector, even if some records had already been written.
Bytes decode(const Bytes& src, size_t blk_size, size_t dest_len, bool* ok) {
    Bytes dest(dest_len + 1, 0xEE);
    size_t result_len = 99;
    *ok = rle_decompress(src.data(), src.size(), dest.data(), dest_len, blk_size, &result_len);
    EXPECT_EQ(dest[dest_len], 0xEE) << "wrote past the destination";
    dest.resize(*ok ? result_len : 0);
    return dest;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for(const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(Rle, EncodesRecordsAsSpecifiedAndDecodesThemBack) {
    // An opcode with the top bit set starts a literal: its low seven bits count the blocks that
    // follow. With the top bit clear, the count says how often the one following block repeats.
    // Three equal blocks open a run at the start of a record, but inside a pending literal it
    // takes five: BAAAAC stays one literal 0x86, while BAAAAAC splits into 0x81 B, 0x05 A, 0x81 C.
    // Counts are in blocks, not bytes, so 0x83 with three-byte blocks is followed by nine bytes.
    struct Case {
        const char* name;
        size_t blk_size;
        Bytes plain;
        Bytes coded;
    } cases[] = {
        {"run then literal", 1, bytes("AAAAB"), concat({{0x04, 'A'}, {0x81, 'B'}})},
        {"short run stays literal", 1, bytes("AAB"), concat({{0x83}, bytes("AAB")})},
        {"three start a run", 1, bytes("AAA"), {0x03, 'A'}},
        {"single block", 1, bytes("A"), {0x81, 'A'}},
        {"empty", 1, {}, {}},
        {"four inside a literal", 1, bytes("BAAAAC"), concat({{0x86}, bytes("BAAAAC")})},
        {"five end a literal", 1, bytes("BAAAAAC"), concat({{0x81, 'B', 0x05, 'A', 0x81, 'C'}})},
        {"pending run at the end joins", 1, bytes("BCC"), concat({{0x83}, bytes("BCC")})},
        {"four at the end join", 1, bytes("BCCCC"), concat({{0x85}, bytes("BCCCC")})},
        {"run capped at 127", 1, Bytes(130, 'A'), {0x7F, 'A', 0x03, 'A'}},
        {"run remainder of two", 1, Bytes(129, 'A'), {0x7F, 'A', 0x82, 'A', 'A'}},
        {"blocks of two", 2, bytes("abababxy"), concat({{0x03}, bytes("ab"), {0x81}, bytes("xy")})},
        {"blocks differ in one byte", 3, bytes("abcabdabc"), concat({{0x83}, bytes("abcabdabc")})},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool ok = false;
        // The encoder gets 64 spare bytes because it needs more room than its result takes,
        // whereas the decoder must manage with exactly the plain size.
        EXPECT_EQ(encode(c.plain, c.blk_size, c.plain.size() + 64, &ok), c.coded);
        EXPECT_TRUE(ok);
        EXPECT_EQ(decode(c.coded, c.blk_size, c.plain.size(), &ok), c.plain);
        EXPECT_TRUE(ok);
    }
}

TEST(Rle, LiteralsAreCappedAt127Blocks) {
    Bytes plain(300);
    // Neighbouring values differ by 7 modulo 256, so no run can form and the whole input becomes
    // literals.
    for(size_t i = 0; i < plain.size(); i++) plain[i] = (uint8_t)(i * 7);
    bool ok = false;
    Bytes coded = encode(plain, 1, 1000, &ok);
    ASSERT_TRUE(ok);
    // 300 blocks split into 127 + 127 + 46, and one opcode per record makes 303 bytes. The opcodes
    // therefore sit at 0, 128 and 256.
    ASSERT_EQ(coded.size(), 303u);
    EXPECT_EQ(coded[0], 0xFF);
    EXPECT_EQ(coded[128], 0xFF);
    EXPECT_EQ(coded[256], 0x80 | 46);
    EXPECT_EQ(decode(coded, 1, plain.size(), &ok), plain);
}

TEST(Rle, RoundTripsMixedContentForEveryBlockSize) {
    std::mt19937 random(3);
    for(size_t blk_size : {1u, 2u, 3u, 4u}) {
        for(int round = 0; round < 20; round++) {
            Bytes plain;
            while(plain.size() < 2000 * blk_size) {
                // Runs of 1 to 9 copies of a block drawn from a small palette, so that runs and near-runs
                // mix.
                Bytes block(blk_size);
                // With three possible byte values, consecutive draws often give the same block, so
                // runs can also merge to more than 9 copies.
                for(auto& b : block) b = (uint8_t)(random() % 3);
                for(size_t n = random() % 9 + 1; n > 0; n--) plain.insert(plain.end(), block.begin(), block.end());
            }
            // The last run may overshoot the target; cutting back to 2000 blocks keeps the length
            // a whole multiple of the block size.
            plain.resize(2000 * blk_size);
            bool ok = false;
            const Bytes coded = encode(plain, blk_size, plain.size() * 2, &ok);
            ASSERT_TRUE(ok);
            EXPECT_EQ(decode(coded, blk_size, plain.size(), &ok), plain) << "blk " << blk_size << " round " << round;
            EXPECT_TRUE(ok);
        }
    }
}

// AAAAB encodes to 4 bytes, yet a 4-byte destination is refused and 5 bytes succeed. Anyone sizing
// a buffer for the encoder has to allow for that additional byte.
TEST(Rle, EncodingNeedsOneByteMoreThanTheResult) {
    for(const Bytes& plain : {bytes("AAAAB"), bytes("ABCDEFG"), Bytes(500, 'z')}) {
        bool ok = false;
        const Bytes coded = encode(plain, 1, 1000, &ok);
        ASSERT_TRUE(ok);
        encode(plain, 1, coded.size(), &ok);
        EXPECT_FALSE(ok) << "destination exactly as large as the result";
        EXPECT_EQ(encode(plain, 1, coded.size() + 1, &ok), coded);
        EXPECT_TRUE(ok);
    }
    bool ok = false;
    encode(bytes("AB"), 1, 0, &ok);
    EXPECT_FALSE(ok);
}

TEST(Rle, DecodingRefusesTruncatedInputAndOverflow) {
    // A record is refused when its data runs past the input or its output past the destination,
    // while filling the destination exactly is fine. Zero counts are valid: 0x80 has no data
    // behind it, but 0x00 still skips one block, so with two-byte blocks 00 q q 81 x y yields just
    // xy.
    struct Case {
        const char* name;
        size_t blk_size;
        Bytes coded;
        size_t dest_len;
        bool ok;
        Bytes plain;
    } cases[] = {
        {"literal longer than the input", 1, {0x83, 'a', 'b'}, 10, false, {}},
        {"repeat without its block", 2, {0x05, 'a'}, 10, false, {}},
        {"opcode alone", 1, {0x81}, 10, false, {}},
        {"repeat beyond the destination", 1, {0x05, 'a'}, 4, false, {}},
        {"literal beyond the destination", 1, {0x82, 'a', 'b'}, 1, false, {}},
        {"second record beyond the destination", 1, {0x02, 'a', 0x81, 'b'}, 2, false, {}},
        {"exactly fills the destination", 1, {0x02, 'a', 0x81, 'b'}, 3, true, bytes("aab")},
        {"empty literal consumes nothing", 1, {0x80, 0x81, 'x'}, 4, true, bytes("x")},
        {"empty repeat consumes its block", 2, {0x00, 'q', 'q', 0x81, 'x', 'y'}, 4, true, bytes("xy")},
        {"repeat of wide blocks", 3, {0x02, 'r', 'g', 'b'}, 6, true, bytes("rgbrgb")},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as the opposite of the expected result, so the comparison below cannot pass on a
        // leftover value.
        bool ok = !c.ok;
        EXPECT_EQ(decode(c.coded, c.blk_size, c.dest_len, &ok), c.plain);
        EXPECT_EQ(ok, c.ok);
    }
}

TEST(Rle, DecodingArbitraryInputStaysInsideBothBuffers) {
    std::mt19937 random(5);
    for(int round = 0; round < 3000; round++) {
        // Blocks of 1 to 4 bytes, up to 39 input bytes and up to 299 output bytes. Whether
        // decoding succeeds is not asserted, since random bytes may or may not form complete
        // records.
        const size_t blk_size = random() % 4 + 1;
        Bytes coded(random() % 40);
        for(auto& b : coded) b = (uint8_t)random();
        const size_t dest_len = random() % 300;
        bool ok = false;
        const Bytes plain = decode(coded, blk_size, dest_len, &ok); // checks the destination's guard byte
        EXPECT_LE(plain.size(), dest_len);
    }
}

// ---- bit queue

TEST(BitQueue, ReadsMostSignificantBitFirst) {
    // A read wider than what is left returns the remaining bits right-aligned: after 12 of the 16
    // bits in AB CD, asking for 8 gives 0xD, and further reads give 0. The limit size_bits is
    // noticed between internal steps, not within one, so with 3 bits declared an aligned 8-bit
    // read still returns the whole byte 0xF5.
    struct Case {
        const char* name;
        Bytes buffer;
        size_t size_bits;
        std::vector<std::pair<size_t, size_t>> reads; // width, expected
        bool end;
    } cases[] = {
        {"across a byte, then the rest", {0xAB, 0xCD}, 16, {{12, 0xABC}, {8, 0xD}, {4, 0}}, true},
        {"nibbles and single bits", {0xAB, 0xCD, 0xEF}, 24, {{4, 0xA}, {4, 0xB}, {8, 0xCD}, {1, 1}, {7, 0x6F}}, true},
        {"a full 32-bit word off alignment", {0x12, 0x34, 0x56, 0x78, 0x9A}, 40, {{4, 1}, {32, 0x23456789}}, false},
        {"width zero", {0xFF}, 8, {{0, 0}, {3, 7}}, false},
        {"stops at size_bits between steps", {0xF5, 0xFF}, 4, {{2, 3}, {2, 3}, {8, 0}}, true},
        {"a step may take the padding of the last byte", {0xF5}, 3, {{8, 0xF5}}, true},
        {"mask of 1-bit values", {0b10110000}, 4, {{1, 1}, {1, 0}, {1, 1}, {1, 1}}, true},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BitQ queue;
        bit_queue_init(&queue, c.buffer.data(), c.size_bits);
        // Partial bytes round up: 3 or 4 bits occupy 1 byte, 24 bits occupy 3.
        EXPECT_EQ(queue.size_bytes, (c.size_bits + 7) / 8);
        for(auto [width, expected] : c.reads) EXPECT_EQ(bit_queue_read(&queue, width), expected) << width;
        EXPECT_EQ(bit_queue_end(&queue), c.end);
    }
}

TEST(BitQueue, WidthAbove32IsFatal) {
    const uint8_t buffer[8] = {};
    BitQ queue;
    // All 64 bits are available, so the width of 33 is what triggers the abort and not a lack of
    // data. A width of 32 is accepted in the table above.
    bit_queue_init(&queue, buffer, 64);
    EXPECT_DEATH(bit_queue_read(&queue, 33), "");
}

} // namespace
