// The rules of the device routes that need no connection: the uptime text, the security verdict, log file
// names, storage paths (clean, secret, holding secrets, header-safe names) and asset names.

#include "http_api/http_api_route_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(HttpApiRouteRules, UptimeInDaysHoursMinutesSeconds) {
    struct Case {
        uint32_t seconds;
        const char* text;
    } cases[] = {
        {0, "00d 00h 00m 00s"},
        {86400 + 2 * 3600 + 3 * 60 + 4, "01d 02h 03m 04s"},
        {59, "00d 00h 00m 59s"},
        {3600 * 24 - 1, "00d 23h 59m 59s"},
        {100 * 86400, "100d 00h 00m 00s"},
        {UINT32_MAX, "49710d 06h 28m 15s"},
    };
    for(const Case& c : cases) {
        char text[HTTP_API_UPTIME_SIZE];
        http_api_format_uptime(c.seconds, text);
        EXPECT_STREQ(text, c.text) << c.seconds;
    }
}

TEST(HttpApiRouteRules, FirmwareSecurityFollowsTheTwoSignatureFacts) {
    EXPECT_STREQ(http_api_firmware_security(false, 0xF), "unknown");
    EXPECT_STREQ(http_api_firmware_security(true, 0x3), "secure");
    EXPECT_STREQ(http_api_firmware_security(true, 0xF), "secure");
    EXPECT_STREQ(http_api_firmware_security(true, 0x1), "other");
    EXPECT_STREQ(http_api_firmware_security(true, 0x2 | 0x8), "other");
    EXPECT_STREQ(http_api_firmware_security(true, 0x4 | 0x8), "insecure") << "encryption alone is no signature";
    EXPECT_STREQ(http_api_firmware_security(true, 0), "insecure");
}

TEST(HttpApiRouteRules, LogFileNames) {
    const std::string longest(63, 'a');
    struct Case {
        std::string name;
        bool valid;
    } cases[] = {
        {"crash-1", true}, {"A_z-09", true}, {longest, true}, {longest + "a", false}, {"", false},
        {"a.b", false},    {"../x", false},  {"a b", false},  {"a/b", false},         {"é", false},
    };
    for(const Case& c : cases) EXPECT_EQ(http_api_log_filename_is_valid(c.name.c_str()), c.valid) << c.name;
}

TEST(HttpApiRouteRules, StoragePathsStayOnTheUserPartitionUnderTheirOwnNames) {
    struct Case {
        const char* path;
        bool clean;
    } cases[] = {
        {"/ext", true},       {"/ext/a/b.txt", true}, {"/ext/.hidden", true},    {"/extra", false},
        {"/EXT/a", false},    {"/int/a", false},      {"ext/a", false},          {"/ext//a", false},
        {"/ext/./a", false},  {"/ext/a/..", false},   {"/ext/tokens./x", false}, {"/ext/name ", false},
        {"/ext/a\\b", false}, {"/ext/a\x01", false},  {"/ext/", false},
    };
    for(const Case& c : cases) EXPECT_EQ(http_api_storage_path_is_clean(c.path), c.clean) << c.path;
}

TEST(HttpApiRouteRules, OtherServicesSecretsAndTheFoldersAboveThem) {
    struct Case {
        const char* path;
        bool secret;
        bool holds;
    } cases[] = {
        {"/ext/apps_data/wifi", true, false},
        {"/ext/apps_data/wifi/settings.json", true, false},
        {"/ext/Apps_Data/WiFi/settings.json", true, false},
        {"/ext/apps_data/mqtt/state.json", true, false},
        {"/ext/apps_data/web_server/access.json", true, false},
        {"/ext/apps_data/tokens/access.json", true, false},
        {"/ext/apps_data/wifi2/x", false, false},
        {"/ext/apps_data/time/settings.json", false, false},
        {"/ext/apps_data", false, true},
        {"/EXT/APPS_DATA", false, true},
        {"/ext", false, true},
        {"/ext/apps", false, false},
        {"/ext/user_assets", false, false},
    };
    for(const Case& c : cases) {
        EXPECT_EQ(http_api_storage_path_is_secret(c.path), c.secret) << c.path;
        EXPECT_EQ(http_api_storage_path_holds_secrets(c.path), c.holds) << c.path;
    }
}

TEST(HttpApiRouteRules, NamesOfDownloadsAndAssets) {
    EXPECT_TRUE(http_api_storage_filename_is_header_safe("notes (1).txt"));
    EXPECT_FALSE(http_api_storage_filename_is_header_safe("a\"b"));
    EXPECT_FALSE(http_api_storage_filename_is_header_safe("a\rb"));
    EXPECT_FALSE(http_api_storage_filename_is_header_safe("a\nb"));

    struct Case {
        std::string name;
        bool app;
        bool file;
    } cases[] = {
        {"demo", true, true},
        {"my.app-1_x", true, true},
        {std::string(31, 'a'), true, true},
        {std::string(32, 'a'), false, true},
        {std::string(64, 'a'), false, true},
        {std::string(65, 'a'), false, false},
        {".", false, true},
        {"..", false, false},
        {"a..b", false, false},
        {"", false, false},
        {"a/b.png", false, true},
        {"/a.png", false, false},
        {"a/", false, false},
        {"a//b", false, false},
        {"a/../b", false, false},
        {"a b", false, false},
    };
    for(const Case& c : cases) {
        EXPECT_EQ(http_api_assets_app_name_is_valid(c.name.c_str()), c.app) << c.name;
        EXPECT_EQ(http_api_assets_file_name_is_valid(c.name.c_str()), c.file) << c.name;
    }
}

} // namespace
