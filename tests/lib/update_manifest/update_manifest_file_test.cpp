// The manifest read from a file through the storage service.

#include <storage_board.h>

#include <update_manifest/update_manifest_file.h>

#include <fstream>

namespace {

class ManifestFile : public board_test::StorageBoard {};

TEST_F(ManifestFile, SizeLimitsAndContent) {
    attach();
    const std::string valid = R"({"version": 1, "updater_stage": "stage.bin", "updater_stage_crc32": 4000000000})";
    auto padded = [](size_t size) {
        std::string s = R"({"update_name": ")";
        s += std::string(size - s.size() - 2, 'n');
        return s + "\"}";
    };
    struct Case {
        const char* name;
        std::string content;
        uint32_t seek;
        bool ok;
    } cases[] = {
        {"valid", valid, 0, true},
        {"empty", "", 0, false},
        {"not_json", "{\"version\": ", 0, false},
        {"at_limit", padded(10240), 0, true},
        {"over_limit", padded(10241), 0, false},
        // Read from the current position: the rest is short of the file's size.
        {"moved", valid, 5, false},
    };
    for(const Case& c : cases) std::ofstream(host_path(2, c.name), std::ios::binary) << c.content;
    boot([&](Storage* storage) {
        File* file = storage_file_alloc(storage);
        for(const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const std::string path = std::string("/ext/") + c.name;
            ASSERT_TRUE(storage_file_open(file, path.c_str(), FSAM_READ, FSOM_OPEN_EXISTING));
            if(c.seek) {
                ASSERT_TRUE(storage_file_seek(file, c.seek, true));
            }
            UpdateManifest* manifest = updater_manifest_alloc();
            EXPECT_EQ(updater_manifest_init_from_file(manifest, file), c.ok);
            if(c.ok && c.content == valid) {
                EXPECT_EQ(updater_manifest_get_updater_stage_crc32(manifest), 4000000000u);
                EXPECT_STREQ(teko_string_get_cstr(updater_manifest_get_path(manifest, UpdateManifestPathStage)),
                             "stage.bin");
            }
            updater_manifest_free(manifest);
            storage_file_close(file);
        }
        storage_file_free(file);
    });
}

} // namespace
