// File checksums over the storage service on the card model, against published vectors.

#include <storage_board.h>

#include <toolbox/crc32_calc.h>
#include <toolbox/file_hash/file_hash.h>

#include <fstream>
#include <vector>

namespace {

// One known answer. The label is also the name of the file on the card, so it must be unique and
// valid as a file name; the digests are lowercase hex, as the string functions return them.
struct Vector {
    const char* label;
    std::string content;
    uint32_t crc;
    const char* md5;
    const char* sha256;
};

const Vector vectors[] = {
    {"empty", "", 0, "d41d8cd98f00b204e9800998ecf8427e",
     "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"check", "123456789", 0xCBF43926, "25f9e794323b453885f5181f1b624d0b",
     "15e2b0d3c33891ebb0f1ef609ec419420c20e320ce94c65fbc8c3312448eb225"},
    {"million_a", std::string(1000000, 'a'), 0xDC25BFBC, "7707d6ae4e027c70eea2a935c2296f21",
     "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

class FileHash : public board_test::StorageBoard {
  protected:
    void run(const std::function<void(Storage*)>& body) { boot(body); }
    // Writes on the host side and is called before the boot; the file is then opened as /ext/ plus
    // the name.
    void put(const char* name, const std::string& content) {
        std::ofstream(host_path(2, name), std::ios::binary) << content;
    }
};

TEST_F(FileHash, KnownVectors) {
    attach();
    for(const Vector& v : vectors) put(v.label, v.content);
    run([](Storage* storage) {
        File* file = storage_file_alloc(storage);
        for(const Vector& v : vectors) {
            SCOPED_TRACE(v.label);
            const std::string path = std::string("/ext/") + v.label;
            ASSERT_TRUE(storage_file_open(file, path.c_str(), FSAM_READ, FSOM_OPEN_EXISTING));
            EXPECT_EQ(crc32_calc_file(file, nullptr, nullptr), v.crc);
            // The second call on the same open file must give the full checksum again, so the
            // function can't depend on where the previous read left the position.
            EXPECT_EQ(crc32_calc_file(file, nullptr, nullptr),
                      crc32_calc_buffer(0, v.content.data(), v.content.size()));
            // The digest functions take a path and open the file themselves, so the handle is
            // given back closed; they must leave it closed as well.
            storage_file_close(file);

            TekoString* text = teko_string_alloc();
            // Starts as a value the call should not leave, so FSE_OK below proves that it was
            // written.
            FS_Error error = FSE_INTERNAL;
            EXPECT_TRUE(md5_string_calc_file(file, path.c_str(), text, &error));
            EXPECT_STREQ(teko_string_get_cstr(text), v.md5);
            EXPECT_EQ(error, FSE_OK);
            EXPECT_TRUE(sha256_string_calc_file(file, path.c_str(), text, nullptr));
            EXPECT_STREQ(teko_string_get_cstr(text), v.sha256);
            EXPECT_FALSE(storage_file_is_open(file));
            teko_string_free(text);
        }
        storage_file_free(file);
    });
}

TEST_F(FileHash, MissingPathReportsNotExist) {
    attach();
    run([](Storage* storage) {
        File* file = storage_file_alloc(storage);
        // Fits the 32 bytes of SHA-256; MD5 uses only 16.
        unsigned char digest[32];
        FS_Error error = FSE_OK;
        EXPECT_FALSE(md5_calc_file(file, "/ext/none.bin", digest, &error));
        EXPECT_EQ(error, FSE_NOT_EXIST);
        // Cleared again, or the code left by the MD5 call would satisfy the next check.
        error = FSE_OK;
        EXPECT_FALSE(sha256_calc_file(file, "/ext/none.bin", digest, &error));
        EXPECT_EQ(error, FSE_NOT_EXIST);
        storage_file_free(file);
    });
}

// Progress climbs to the end without wrapping; 48 MiB is past where count * 100 leaves 32 bits.
TEST_F(FileHash, CrcProgress) {
    attach();
    put("empty", "");
    put("odd", std::string(512 * 3 + 100, 'x'));
    {
        // 48 MiB is 50331648 bytes; times 100 that is 5033164800, above the 32-bit limit of
        // 4294967295. The inner scope closes the stream, so all data is written before the boot.
        std::ofstream big(host_path(2, "big"), std::ios::binary);
        const std::string chunk(1 << 20, 'b');
        for(int i = 0; i < 48; i++) big << chunk;
    }
    run([](Storage* storage) {
        File* file = storage_file_alloc(storage);
        std::vector<int> reports;
        // A lambda without captures converts to a plain function pointer, so the vector travels
        // through context.
        auto record = [](uint8_t percent, void* context) {
            static_cast<std::vector<int>*>(context)->push_back(percent);
        };
        ASSERT_TRUE(storage_file_open(file, "/ext/empty", FSAM_READ, FSOM_OPEN_EXISTING));
        EXPECT_EQ(crc32_calc_file(file, record, &reports), 0u);
        // An empty file has no block to report, so the callback never runs and no share of a zero
        // size is worked out.
        EXPECT_TRUE(reports.empty());
        storage_file_close(file);

        // 1636 bytes: reports at 512, 1024 and 1536 only.
        ASSERT_TRUE(storage_file_open(file, "/ext/odd", FSAM_READ, FSOM_OPEN_EXISTING));
        crc32_calc_file(file, record, &reports);
        // Percentages are cut, not rounded: 512 * 100 / 1636 is 31.3, then 62.6 and 93.9. The last
        // 100 bytes fill no block, so this file never reports 100.
        EXPECT_EQ(reports, (std::vector<int>{31, 62, 93}));
        storage_file_close(file);

        // Drops the three values from the odd file, which would upset the count and the order
        // below.
        reports.clear();
        ASSERT_TRUE(storage_file_open(file, "/ext/big", FSAM_READ, FSOM_OPEN_EXISTING));
        crc32_calc_file(file, record, &reports);
        storage_file_close(file);
        // One report for each 512-byte block: 2048 per MiB, 98304 in all.
        ASSERT_EQ(reports.size(), 48u * 2048u);
        // Equal neighbours are allowed, since many blocks share a percentage; a wrapped product
        // would show as a drop.
        EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
        EXPECT_EQ(reports.back(), 100);
        storage_file_free(file);
    });
}

} // namespace
