#include <boot_to_update.h>

#include <fatfs_fixture.h>

#include <teko_hal_cortex.h>
#include <toolbox/crc32_calc.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>

namespace {

class BootToUpdate : public FatfsTest {
  public:
    BootToUpdate() : FatfsTest(0x40000) {} // 128 MiB is plenty

    void SetUp() override {
        FatfsTest::SetUp();
        make_volumes(FM_EXFAT, 0x10000);
        ::mkdir(host("update").c_str(), 0755);
        ::mkdir(host("update/x").c_str(), 0755);
    }

    static std::string stage_bytes(size_t size) {
        std::string s(size, '\0');
        for(size_t i = 0; i < size; i++) s[i] = char(i * 31 + 7);
        return s;
    }
    static uint32_t crc(const std::string& s) { return crc32_calc_buffer(0, s.data(), s.size()); }
    // A pending update under /ext/update/x with the given stage and manifest CRC.
    void pending(const std::string& stage, uint32_t manifest_crc) {
        put_host(".sys_update.txt", "/ext/update/x/update.json");
        put_host("update/x/update.json",
                 "{\"version\": 1, \"updater_stage\": \"stage.bin\", \"updater_stage_crc32\": " +
                     std::to_string(manifest_crc) + "}");
        put_host("update/x/stage.bin", stage);
    }
};

TEST_F(BootToUpdate, PointerFileTranslation) {
    struct Case {
        const char* label;
        std::optional<std::string> content;
        const char* expected; // null: refused
    } cases[] = {
        {"ext", "/ext/update/x/update.json", "1://update/x/update.json"},
        {"bkp", "/bkp/u.json", "0://u.json"},
        {"other_kept", "1:/u.json", "1:/u.json"},
        {"line_end_kept", "/ext/u.json\n", "1://u.json\n"},
        {"missing", std::nullopt, nullptr},
        {"empty", "", nullptr},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::remove(host(".sys_update.txt").c_str());
        if(c.content) put_host(".sys_update.txt", *c.content);
        TekoString* path = platform_boot_read_manifest_path(BOOT_UPDATE_POINTER_FILE);
        if(c.expected) {
            ASSERT_NE(path, nullptr);
            EXPECT_STREQ(teko_string_get_cstr(path), c.expected);
        } else {
            EXPECT_EQ(path, nullptr);
        }
        if(path) teko_string_free(path);
    }
}

TEST_F(BootToUpdate, PointerLengthLimit) {
    const std::string at_limit = "/ext/" + std::string(250, 'a');
    ASSERT_EQ(at_limit.size(), 255u);
    put_host(".sys_update.txt", at_limit);
    TekoString* path = platform_boot_read_manifest_path(BOOT_UPDATE_POINTER_FILE);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(teko_string_size(path), 254u);
    teko_string_free(path);

    put_host(".sys_update.txt", at_limit + "b");
    EXPECT_EQ(platform_boot_read_manifest_path(BOOT_UPDATE_POINTER_FILE), nullptr);
}

TEST_F(BootToUpdate, ManifestLimits) {
    struct Case {
        const char* label;
        std::string content;
        bool ok;
    } cases[] = {
        {"valid", R"({"updater_stage": "s.bin"})", true},
        {"empty", "", false},
        {"malformed", "{\"updater_stage\": ", false},
        {"at_limit", "{\"update_name\": \"" + std::string(2047 - 19, 'n') + "\"}", true},
        {"over_limit", "{\"update_name\": \"" + std::string(2048 - 19, 'n') + "\"}", false},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.label);
        put_host("update/x/update.json", c.content);
        UpdateManifest* manifest = platform_boot_load_update_config("1:/update/x/update.json");
        EXPECT_EQ(manifest != nullptr, c.ok);
        updater_manifest_free(manifest);
    }
    EXPECT_EQ(platform_boot_load_update_config("1:/update/x/none.json"), nullptr);
}

TEST_F(BootToUpdate, StageChecks) {
    const std::string good = stage_bytes(4096);
    struct Case {
        const char* label;
        std::optional<std::string> stage; // null: no file
        const char* stage_key; // null: no stage in the manifest
        uint32_t manifest_crc;
        bool ok;
    } cases[] = {
        {"matching", good, "stage.bin", crc(good), true},
        {"crc_mismatch", good, "stage.bin", crc(good) ^ 1, false},
        {"no_stage_path", good, nullptr, crc(good), false},
        {"missing_file", std::nullopt, "stage.bin", crc(good), false},
        {"empty_file", std::string(), "stage.bin", crc(""), false},
        {"at_limit", stage_bytes(0x200000), "stage.bin", crc(stage_bytes(0x200000)), true},
        {"over_limit", stage_bytes(0x200001), "stage.bin", crc(stage_bytes(0x200001)), false},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::remove(host("update/x/stage.bin").c_str());
        if(c.stage) put_host("update/x/stage.bin", *c.stage);
        std::string json = "{\"updater_stage_crc32\": " + std::to_string(c.manifest_crc);
        if(c.stage_key) json += std::string(", \"updater_stage\": \"") + c.stage_key + "\"";
        json += "}";
        UpdateManifest* manifest = updater_manifest_alloc();
        ASSERT_TRUE(updater_manifest_init_from_memory(manifest, json.data(), json.size()));
        updater_manifest_prefix_paths(manifest, "1://update/x");

        uint8_t* buffer = reinterpret_cast<uint8_t*>(1);
        size_t size = 1;
        EXPECT_EQ(platform_boot_load_and_verify_stage(manifest, &buffer, &size), c.ok);
        if(c.ok) {
            EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), size), *c.stage);
        } else {
            EXPECT_EQ(buffer, nullptr);
            EXPECT_EQ(size, 0u);
        }
        std::free(buffer);
        updater_manifest_free(manifest);
    }
}

TEST_F(BootToUpdate, MatchingStageIsWrittenOutAndEntered) {
    const std::string stage = stage_bytes(10000);
    pending(stage, crc(stage));
    const std::string image = root + "/stage_image.bin";
    platform_boot_set_stage_file(image.c_str());
    EXPECT_EXIT(
        {
            TekoString* path = nullptr;
            platform_boot_run_stage(&path);
            std::exit(3); // no jump
        },
        ::testing::ExitedWithCode(int(TEKO_HAL_CORTEX_EXIT_CODE_JUMP_BASE + TekoHalCortexJumpSRAM)), "");
    std::ifstream in(image, std::ios::binary);
    std::stringstream written;
    written << in.rdbuf();
    EXPECT_EQ(written.str(), stage);
    platform_boot_set_stage_file(nullptr);
}

TEST_F(BootToUpdate, WrongCrcReturnsWithThePath) {
    const std::string stage = stage_bytes(10000);
    pending(stage, crc(stage) + 1);
    const std::string image = root + "/stage_image.bin";
    platform_boot_set_stage_file(image.c_str());
    TekoString* path = nullptr;
    platform_boot_run_stage(&path);
    ASSERT_NE(path, nullptr);
    EXPECT_STREQ(teko_string_get_cstr(path), "1://update/x/update.json");
    teko_string_free(path);
    EXPECT_FALSE(host_exists("../stage_image.bin", 2));
    platform_boot_set_stage_file(nullptr);
}

} // namespace
