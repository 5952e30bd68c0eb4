// The provider over the storage service on the card model: the file it creates, the caller's data folder, and
// saves cut short by a failing card transfer at every point.

#include <storage_board.h>

#include <setting_provider/setting_provider.h>

#include <sim_emmc.h>

#include <cstring>
#include <fstream>
#include <log_capture.h>

namespace {

struct Prefs {
    int volume;
    char name[32];
};

const SettingProviderIntInterface volume_if = {nullptr, 5};
const SettingProviderStringInterface name_if = {nullptr, "default", sizeof(Prefs::name)};
const SettingProviderSetting prefs_nodes[] = {
    {"volume", &volume_if, nullptr, offsetof(Prefs, volume), SettingProviderSettingTypeInt},
    {"name", &name_if, nullptr, offsetof(Prefs, name), SettingProviderSettingTypeString},
};
const SettingProviderStructInterface prefs_if = {nullptr, prefs_nodes, 2};
const SettingProviderSetting prefs_root = {nullptr, &prefs_if, nullptr, 0, SettingProviderSettingTypeStruct};

std::string read_host(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

Prefs load(const char* path) {
    SettingProvider* provider = setting_provider_alloc(path, 1, nullptr, 0);
    Prefs value{};
    EXPECT_TRUE(setting_provider_load(provider, &prefs_root, &value));
    setting_provider_free(provider);
    return value;
}

bool save(const char* path, int volume, const char* name) {
    SettingProvider* provider = setting_provider_alloc(path, 1, nullptr, 0);
    Prefs value{};
    value.volume = volume;
    std::strcpy(value.name, name);
    bool ok = setting_provider_save(provider, &prefs_root, &value);
    setting_provider_free(provider);
    return ok;
}

class SettingProviderFile : public board_test::StorageBoard {
  protected:
    SettingProviderFile() { publish_storage_ = true; }
    void run(const std::function<void()>& body) {
        attach();
        boot([&](Storage*) { body(); });
    }
};

TEST_F(SettingProviderFile, MissingFileIsCreatedWithDefaultsInTheCallersDataFolder) {
    run([] {
        Prefs value = load("/data/prefs.json");
        EXPECT_EQ(value.volume, 5);
        EXPECT_STREQ(value.name, "default");
    });
    const std::string text = read_host(host_path(2, "apps_data/demo/prefs.json"));
    cJSON* root = cJSON_Parse(text.c_str());
    ASSERT_NE(root, nullptr) << text;
    EXPECT_EQ(cJSON_GetObjectItem(root, "version")->valueint, 1);
    EXPECT_EQ(cJSON_GetObjectItem(cJSON_GetObjectItem(root, "values"), "volume")->valueint, 5);
    cJSON_Delete(root);
}

// A cut while the file itself was rewritten leaves it empty beside a complete sibling. The load that recovers
// the sibling puts it back in the file: the next save starts by rewriting the sibling, and a cut there would
// otherwise leave nothing.
TEST_F(SettingProviderFile, ARecoveredSaveIsPutBackInTheFile) {
    run([] { ASSERT_TRUE(save("/ext/prefs.json", 11, "kept")); });
    const std::string document = read_host(host_path(2, "prefs.json"));
    std::ofstream(host_path(2, "prefs.json.new"), std::ios::binary) << document;
    std::ofstream(host_path(2, "prefs.json"), std::ios::binary | std::ios::trunc);
    attach(false);
    boot([&](Storage*) {
        Prefs value = load("/ext/prefs.json");
        EXPECT_EQ(value.volume, 11);
        EXPECT_STREQ(value.name, "kept");
    });
    EXPECT_EQ(read_host(host_path(2, "prefs.json")), document);
    EXPECT_FALSE(std::ifstream(host_path(2, "prefs.json.new")).good());
}

TEST_F(SettingProviderFile, SaveCutAtEveryTransferKeepsOldOrNewSettings) {
    // Each round: save the old settings, cut the next save at its nth card transfer (after which the card is
    // unusable until the next start, as after a power loss), then start again and load.
    attach();
    const char* path = "/ext/prefs.json";
    // A long name makes the document span more than one write.
    const std::string old_name(30, 'o');
    const std::string new_name(30, 'n');
    bool reached_end = false;
    int cut_and_failed = 0;
    for(uint32_t nth = 1; nth < 100 && !reached_end; nth++) {
        SCOPED_TRACE(nth);
        bool saved = false;
        if(nth > 1) attach(false);
        boot([&](Storage*) {
            ASSERT_TRUE(save(path, 11, old_name.c_str()));
            const uint32_t start = sim_emmc_transfer_count();
            sim_emmc_fail_transfer(start + nth, SimEmmcCrc);
            saved = save(path, 22, new_name.c_str());
            reached_end = sim_emmc_transfer_count() < start + nth;
        });
        sim_emmc_fail_transfer(0, SimEmmcOk);
        if(!saved) cut_and_failed++;
        attach(false);
        boot([&](Storage*) {
            Prefs value = load(path);
            if(saved) {
                EXPECT_EQ(value.volume, 22);
            } else {
                EXPECT_TRUE(value.volume == 11 || value.volume == 22) << value.volume;
            }
            EXPECT_TRUE(value.name == (value.volume == 11 ? old_name : new_name)) << value.name;
        });
    }
    EXPECT_TRUE(reached_end);
    EXPECT_GT(cut_and_failed, 1);
}

void write_host(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string document(int volume) {
    return "{\"version\": 1, \"values\": {\"volume\": " + std::to_string(volume) + ", \"name\": \"kept\"}}";
}

TEST_F(SettingProviderFile, RecoveredInterruptedSaveIsWrittenBackAndItsSiblingRemoved) {
    attach();
    // The save was cut while the file itself was rewritten: the sibling is whole, the file is not.
    write_host(host_path(2, "prefs.json"), "{\"version\": 1, \"val");
    write_host(host_path(2, "prefs.json.new"), document(22));
    sim_test::LogCapture log;
    boot([](Storage*) {
        EXPECT_EQ(load("/ext/prefs.json").volume, 22);
        EXPECT_EQ(load("/ext/prefs.json").volume, 22);
    });
    EXPECT_EQ(log.lines('W'),
              std::vector<std::string>{"SettingProvider: Recovered interrupted save: \"/ext/prefs.json.new\"."});
    EXPECT_FALSE(std::filesystem::exists(host_path(2, "prefs.json.new")));
    EXPECT_EQ(read_host(host_path(2, "prefs.json")), document(22));
}

// A cut while the sibling was written, or after the file itself was, leaves a sibling the load has no use for:
// the whole file is taken and the sibling goes.
TEST_F(SettingProviderFile, ASiblingTheLoadDoesNotUseIsRemoved) {
    bool first = true;
    for(const std::string& sibling : {std::string("{\"version\": 1, \"val"), document(22)}) {
        SCOPED_TRACE(sibling);
        attach(first);
        first = false;
        write_host(host_path(2, "prefs.json"), document(11));
        write_host(host_path(2, "prefs.json.new"), sibling);
        boot([](Storage*) { EXPECT_EQ(load("/ext/prefs.json").volume, 11); });
        EXPECT_FALSE(std::filesystem::exists(host_path(2, "prefs.json.new")));
        EXPECT_EQ(read_host(host_path(2, "prefs.json")), document(11));
    }
    // Neither is whole: the defaults, and no sibling left.
    attach(false);
    write_host(host_path(2, "prefs.json"), "{\"vers");
    write_host(host_path(2, "prefs.json.new"), "{\"version\": 1,");
    boot([](Storage*) { EXPECT_EQ(load("/ext/prefs.json").volume, 5); });
    EXPECT_FALSE(std::filesystem::exists(host_path(2, "prefs.json.new")));
}

// What the reader makes of files it cannot take whole; each ends with the defaults written.
struct ReadCase {
    const char* name;
    std::string text;
    bool cut_read; // the card fails the read's transfer
    int volume;
    const char* warning; // null: none
};

class SettingProviderRead : public SettingProviderFile, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(SettingProviderRead, TakesTheFileOnlyWhole) {
    const ReadCase& c = GetParam();
    attach();
    write_host(host_path(2, "prefs.json"), c.text);
    sim_test::LogCapture log;
    boot([&](Storage*) {
        SettingProvider* provider = setting_provider_alloc("/ext/prefs.json", 1, nullptr, 0);
        if(c.cut_read) sim_emmc_fail_transfer(sim_emmc_transfer_count() + 2, SimEmmcCrc);
        Prefs value{};
        setting_provider_load(provider, &prefs_root, &value);
        sim_emmc_fail_transfer(0, SimEmmcOk);
        setting_provider_free(provider);
        EXPECT_EQ(value.volume, c.volume);
    });
    const std::vector<std::string> warnings = log.lines('W');
    if(c.warning) {
        ASSERT_FALSE(warnings.empty()) << log.text();
        EXPECT_EQ(warnings.front(), c.warning);
    } else {
        EXPECT_EQ(warnings, std::vector<std::string>{});
    }
}

// The reader takes at most 64 KiB; padding keeps the document valid at any size.
std::string padded(size_t size) {
    std::string text = document(33);
    return text + std::string(size - text.size(), ' ');
}

INSTANTIATE_TEST_SUITE_P(Rows, SettingProviderRead,
                         ::testing::Values(ReadCase{"Empty", "", false, 5,
                                                    "SettingProvider: File is empty: \"/ext/prefs.json\"."},
                                           ReadCase{"AtTheLimit", padded(64 * 1024), false, 33, nullptr},
                                           ReadCase{"OverTheLimit", padded(64 * 1024 + 1), false, 5,
                                                    "SettingProvider: Failed to read file: \"/ext/prefs.json\"."},
                                           ReadCase{"ShortRead", padded(4096), true, 5,
                                                    "SettingProvider: Failed to read file: \"/ext/prefs.json\"."}),
                         [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

} // namespace
