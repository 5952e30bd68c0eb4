#include <update_manifest/update_manifest.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct ManifestDeleter {
    void operator()(UpdateManifest* m) const { updater_manifest_free(m); }
};
using ManifestPtr = std::unique_ptr<UpdateManifest, ManifestDeleter>;

// Everything a manifest holds, for comparing in one go.
struct Fields {
    uint32_t version = 0;
    uint8_t target = 0;
    uint32_t crc = 0;
    uint32_t security = 0;
    std::string stage, resources, sil_fw, sil_radio_fw, dfu, name;
    bool operator==(const Fields&) const = default;

    Fields& with_version(uint32_t v) { return version = v, *this; }
    Fields& with_target(uint8_t t) { return target = t, *this; }
    Fields& with_crc(uint32_t c) { return crc = c, *this; }
    Fields& with_security(uint32_t f) { return security = f, *this; }
    Fields& with_stage(const char* p) { return stage = p, *this; }
};

std::ostream& operator<<(std::ostream& os, const Fields& f) {
    return os << "{v" << f.version << " t" << int(f.target) << " crc" << f.crc << " sec" << f.security << " '"
              << f.stage << "' '" << f.resources << "' '" << f.sil_fw << "' '" << f.sil_radio_fw << "' '" << f.dfu
              << "' '" << f.name << "'}";
}

Fields fields(const UpdateManifest* m) {
    auto path = [m](UpdateManifestPath p) {
        return std::string(teko_string_get_cstr(updater_manifest_get_path(m, p)));
    };
    return {updater_manifest_get_version(m),
            updater_manifest_get_target(m),
            updater_manifest_get_updater_stage_crc32(m),
            updater_manifest_get_security_flags(m),
            path(UpdateManifestPathStage),
            path(UpdateManifestPathResources),
            path(UpdateManifestPath917),
            path(UpdateManifestPath917Radio),
            path(UpdateManifestPathDfu),
            teko_string_get_cstr(updater_manifest_get_update_name(m))};
}

bool parse(UpdateManifest* m, const std::string& text) {
    // A copy without a terminator, so a read past `size` shows up under the sanitizers.
    std::vector<char> bytes(text.begin(), text.end());
    return updater_manifest_init_from_memory(m, bytes.data(), bytes.size());
}

const char* const kFull = R"({
    "version": 1, "target": 21, "updater_stage_crc32": 3735928559, "security_flags": 5,
    "updater_stage": "updater.bin", "updater_resources": "resources.tar", "updater_sil_fw": "sil.rps",
    "updater_sil_radio_fw": "radio.rps", "updater_dfu": "firmware.dfu", "update_name": "Release 1.2"
})";

TEST(UpdateManifest, ParsesFieldsByTheirJsonTypes) {
    struct Case {
        const char* name;
        std::string json;
        Fields expected;
    } cases[] = {
        {"full", kFull,
         Fields{1, 21, 0xDEADBEEF, 5, "updater.bin", "resources.tar", "sil.rps", "radio.rps", "firmware.dfu",
                "Release 1.2"}},
        {"empty_object", "{}", Fields()},
        {"missing_keys", R"({"version": 1, "updater_stage": "s.bin"})", Fields().with_version(1).with_stage("s.bin")},
        // Version and target are reported as found; whether they fit is the caller's decision.
        {"other_version_and_target", R"({"version": 2, "target": 7})", Fields().with_version(2).with_target(7)},
        {"fraction_dropped", R"({"version": 1.9, "security_flags": 3.99})", Fields().with_version(1).with_security(3)},
        {"negative_is_zero", R"({"version": -3, "updater_stage_crc32": -1})", Fields()},
        {"crc_full_range", R"({"updater_stage_crc32": 4294967295})", Fields().with_crc(0xFFFFFFFF)},
        {"crc_beyond_range", R"({"updater_stage_crc32": 1e12})", Fields().with_crc(0xFFFFFFFF)},
        {"crc_as_text", R"({"updater_stage_crc32": "0xDEADBEEF"})", Fields()},
        {"crc_as_bool", R"({"updater_stage_crc32": true})", Fields()},
        {"target_low_byte", R"({"target": 278})", Fields().with_target(22)},
        {"target_negative", R"({"target": -1})", Fields().with_target(255)},
        {"target_huge", R"({"target": 1e300})", Fields()},
        {"path_of_other_type", R"({"updater_stage": 5, "updater_dfu": null, "update_name": ["x"]})", Fields()},
        {"keys_are_case_sensitive", R"({"Version": 1, "UPDATER_STAGE": "x"})", Fields()},
        {"nested_object_ignored", R"({"meta": {"version": 9}, "version": 1})", Fields().with_version(1)},
        {"array", "[]", Fields()},
        {"array_of_objects", R"([{"version": 1}])", Fields()},
        {"number", "42", Fields()},
    };
    for(const Case& c : cases) {
        ManifestPtr m(updater_manifest_alloc());
        ASSERT_TRUE(parse(m.get(), c.json)) << c.name;
        EXPECT_EQ(fields(m.get()), c.expected) << c.name;
    }
}

TEST(UpdateManifest, TextThatIsNotJsonLeavesTheRecordUnchanged) {
    ManifestPtr m(updater_manifest_alloc());
    ASSERT_TRUE(parse(m.get(), kFull));
    const Fields before = fields(m.get());
    for(const char* text : {"{", " ", "{\"version\": 1,}", "{\"version\": }", "version=1", "{\"a\": \"unterminated}"}) {
        EXPECT_FALSE(parse(m.get(), text)) << text;
        EXPECT_EQ(fields(m.get()), before) << text;
    }
}

TEST(UpdateManifest, ParseIsBoundedBySizeAndOverwritesEveryField) {
    ManifestPtr m(updater_manifest_alloc());
    ASSERT_TRUE(parse(m.get(), kFull));
    // Only the first 16 bytes are the document; the rest must not be looked at.
    const std::string text = R"({"version": 3}  {"version": 4, "updater_stage": "x"})";
    ASSERT_TRUE(updater_manifest_init_from_memory(m.get(), text.data(), 16));
    EXPECT_EQ(fields(m.get()), Fields().with_version(3));
    // Cut inside the document: not JSON.
    EXPECT_FALSE(updater_manifest_init_from_memory(m.get(), kFull, 40));
}

TEST(UpdateManifest, PrefixPathsJoinsUnderTheFolder) {
    ManifestPtr m(updater_manifest_alloc());
    ASSERT_TRUE(parse(m.get(), R"({"updater_stage": "stage.bin", "updater_resources": " /res/r.tar/ ",
                                   "updater_sil_fw": "fw/sil.rps", "update_name": "name.bin"})"));
    updater_manifest_prefix_paths(m.get(), "/ext/update/x/");
    Fields expected;
    expected.stage = "/ext/update/x/stage.bin";
    expected.resources = "/ext/update/x/res/r.tar";
    expected.sil_fw = "/ext/update/x/fw/sil.rps";
    expected.name = "name.bin"; // not a path
    EXPECT_EQ(fields(m.get()), expected);

    updater_manifest_prefix_paths(m.get(), "/");
    EXPECT_STREQ(teko_string_get_cstr(updater_manifest_get_path(m.get(), UpdateManifestPathStage)),
                 "/ext/update/x/stage.bin");
    EXPECT_TRUE(teko_string_empty(updater_manifest_get_path(m.get(), UpdateManifestPathDfu)));
}

TEST(UpdateManifest, PathSelectorOutsideTheEnumerationIsNull) {
    ManifestPtr m(updater_manifest_alloc());
    EXPECT_EQ(updater_manifest_get_path(m.get(), static_cast<UpdateManifestPath>(5)), nullptr);
    EXPECT_EQ(updater_manifest_get_path(m.get(), static_cast<UpdateManifestPath>(-1)), nullptr);
    updater_manifest_free(nullptr);
}

TEST(UpdateManifestDeathTest, MisuseIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ManifestPtr m(updater_manifest_alloc());
    EXPECT_DEATH(updater_manifest_init_from_memory(nullptr, "{}", 2), "");
    EXPECT_DEATH(updater_manifest_init_from_memory(m.get(), nullptr, 2), "");
    EXPECT_DEATH(updater_manifest_init_from_memory(m.get(), "{}", 0), "");
    EXPECT_DEATH(updater_manifest_prefix_paths(m.get(), nullptr), "");
    EXPECT_DEATH(updater_manifest_get_version(nullptr), "");
}

} // namespace
