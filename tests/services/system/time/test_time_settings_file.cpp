// The time settings file on the card: where it lives, what a save writes, and what a load repairs.

#include <storage_board.h>

#include "settings/settings.h"

#include <cjson/cJSON.h>

#include <fstream>

namespace {

// Boots a board with a storage service and publishes it under RECORD_STORAGE for the length of the
// body. The record has to exist before the body touches the settings and is destroyed before boot
// returns.
class TimeSettingsFile : public board_test::StorageBoard {
  protected:
    void run(const std::function<void()>& body) {
        boot(
            [&](Storage* storage) {
                teko_record_create(RECORD_STORAGE, storage);
                body();
                teko_record_destroy(RECORD_STORAGE);
            },
            "time");
    }

    // Reads the file from the host side, past the firmware's own storage calls. A file that cannot
    // be opened gives empty text, which cJSON_Parse turns into null, so the callers' ASSERT_NE
    // stops the test there.
    std::string file() {
        std::ifstream in(host_path(2, "apps_data/time/settings.json"));
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(TimeSettingsFile, SaveWritesTheZoneByNameAndLoadReadsItBack) {
    attach();
    TimeSettings loaded;
    run([&] {
        TimeSettings s;
        // Defaults come first because the test changes three fields only; the server address and
        // is_enabled expected in the file below are the default ones.
        time_settings_defaults(&s);
        ASSERT_TRUE(utz_get_zone_by_name("Berlin", &s.timezone));
        s.time_format = TimeSettingTimeFormat12h;
        s.retry_sync_interval = 3600;
        ASSERT_TRUE(time_settings_save(&s));
        time_settings_load(&loaded);
    });
    cJSON* root = cJSON_Parse(file().c_str());
    ASSERT_NE(root, nullptr) << file();
    cJSON* values = cJSON_GetObjectItem(root, "values");
    EXPECT_EQ(cJSON_GetObjectItem(root, "version")->valueint, 1);
    EXPECT_STREQ(cJSON_GetObjectItem(values, "timezone")->valuestring, "Berlin");
    EXPECT_STREQ(cJSON_GetObjectItem(values, "time_format")->valuestring, "12h");
    EXPECT_STREQ(cJSON_GetObjectItem(values, "server_address")->valuestring, "udp://10.0.4.21:123");
    EXPECT_EQ(cJSON_GetObjectItem(values, "retry_sync_interval")->valueint, 3600);
    EXPECT_TRUE(cJSON_IsTrue(cJSON_GetObjectItem(values, "is_enabled")));
    cJSON_Delete(root);
    EXPECT_STREQ(loaded.timezone.name, "Berlin");
    EXPECT_EQ(loaded.time_format, TimeSettingTimeFormat12h);
}

TEST_F(TimeSettingsFile, LoadReplacesWhatIsOutOfRangeOrUnknown) {
    attach();
    // An ofstream does not create missing directories, so without this the file would silently not
    // be written.
    std::filesystem::create_directories(host_path(2, "apps_data/time"));
    // The stream is a temporary: it is flushed and closed at the end of this statement, before the
    // board boots and reads the file.
    std::ofstream(host_path(2, "apps_data/time/settings.json"))
        << R"({"version":1,"values":{"is_enabled":false,"server_address":"udp://192.0.2.1:123",)"
        << R"("timezone":"Atlantis","boot_delay":30,"background_sync_interval":200000,)"
        << R"("retry_sync_interval":300,"time_format":"13h"}})";
    TimeSettings s;
    run([&] { time_settings_load(&s); });
    // Repair works field by field. The valid false, address and retry interval of 300 survive,
    // while the unknown zone, the boot delay of 30, the background interval of 200000 and the
    // format "13h" each become a fixed value.
    EXPECT_FALSE(s.is_enabled);
    EXPECT_STREQ(s.server_address, "udp://192.0.2.1:123");
    EXPECT_STREQ(s.timezone.name, "New York");
    EXPECT_EQ(s.boot_delay, 300);
    EXPECT_EQ(s.background_sync_interval, 10800);
    EXPECT_EQ(s.retry_sync_interval, 300);
    EXPECT_EQ(s.time_format, TimeSettingTimeFormat24h);
    cJSON* root = cJSON_Parse(file().c_str());
    ASSERT_NE(root, nullptr) << file();
    // Nothing here calls save, so the 300 in place of 30 was written back by the load itself.
    EXPECT_EQ(cJSON_GetObjectItem(cJSON_GetObjectItem(root, "values"), "boot_delay")->valueint, 300)
        << "the file is repaired";
    cJSON_Delete(root);
}

} // namespace
