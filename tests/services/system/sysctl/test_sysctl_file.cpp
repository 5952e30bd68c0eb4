// The flags' file on the card model: defaults from the non-volatile Debug flag, repair of a bad value, saves.

#include <sysctl.h>

#include <storage_board.h>

#include <core/record.h>
#include <sim_bkpsram.h>
#include <teko_hal_nvm.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

// Runs the flags service against the simulated card, so loading, repair and saving go through an
// actual JSON file. SetUp resets the backup memory, and the tests themselves initialise the
// non-volatile layer before they set its flag.
class SysctlFile : public board_test::StorageBoard {
  protected:
    void SetUp() override {
        board_test::StorageBoard::SetUp();
        sim_bkpsram_reset();
        attach();
    }

    std::string file() const { return host_path(2, "apps_data/sysctl/settings.json"); }

    // Strips blanks and line breaks so the tests can search for fragments such as "version":1
    // whatever the indentation. A missing file reads as empty text, so a search for such a
    // fragment fails.
    std::string stored() const {
        std::ifstream in(file());
        std::stringstream text;
        text << in.rdbuf();
        // Compared without the layout.
        std::string compact;
        for(char c : text.str())
            if(c != ' ' && c != '\t' && c != '\n' && c != '\r') compact.push_back(c);
        return compact;
    }

    // The storage record must exist before the start hook, which loads the settings through it,
    // and is withdrawn only once the body has finished.
    void boot_with_flags(const std::function<void()>& body) {
        boot([&](Storage* storage) {
            teko_record_create(RECORD_STORAGE, storage);
            sysctl_on_system_start();
            body();
            teko_record_destroy(RECORD_STORAGE);
        });
    }
};

TEST_F(SysctlFile, NoFileTakesDebugFromTheNonVolatileFlagAndWritesIt) {
    teko_hal_nvm_init_early();
    // Differs from the false defaults of the other settings, so a true debug mode can only have
    // come from the flag.
    teko_hal_nvm_set_flag(TekoHalNvmFlagDebug);
    boot_with_flags([] {
        EXPECT_TRUE(sysctl_get_debug_enabled());
        EXPECT_FALSE(sysctl_get_cli_wifi_enabled());
        EXPECT_EQ(sysctl_get_websrv_accesslog_level(), 0);
        EXPECT_EQ(sysctl_get_ui_debug_mode(), 0);
        EXPECT_TRUE(teko_hal_nvm_is_flag_set(TekoHalNvmFlagDebug));
    });
    const std::string text = stored();
    EXPECT_NE(text.find("\"debug_enabled\":true"), std::string::npos) << text;
    EXPECT_NE(text.find("\"version\":1"), std::string::npos) << text;
}

TEST_F(SysctlFile, BadValueIsRepairedAndTheOthersKept) {
    // An ofstream creates the file but not its folders.
    std::filesystem::create_directories(host_path(2, "apps_data/sysctl"));
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the service reads it. Mode 5 is the only invalid value, as the modes end at 2.
    std::ofstream(file()) << R"({"version":1,"values":{"cli_wifi_enabled":true,"websrv_accesslog_level":2,)"
                             R"("debug_enabled":false,"ui_debug_mode":5}})";
    teko_hal_nvm_init_early();
    teko_hal_nvm_set_flag(TekoHalNvmFlagDebug);
    boot_with_flags([] {
        EXPECT_EQ(sysctl_get_ui_debug_mode(), 0);
        EXPECT_TRUE(sysctl_get_cli_wifi_enabled());
        EXPECT_EQ(sysctl_get_websrv_accesslog_level(), 2);
        EXPECT_FALSE(sysctl_get_debug_enabled());
        // The stored debug mode wins over the flag the board came up with.
        EXPECT_FALSE(teko_hal_nvm_is_flag_set(TekoHalNvmFlagDebug));
    });
    // The repair has to reach the card as well, not just the value in memory.
    EXPECT_NE(stored().find("\"ui_debug_mode\":0"), std::string::npos) << stored();
}

TEST_F(SysctlFile, SettersSaveTheWholeFile) {
    teko_hal_nvm_init_early();
    boot_with_flags([] {
        EXPECT_TRUE(sysctl_set_websrv_accesslog_level(3));
        EXPECT_TRUE(sysctl_set_cli_wifi_enabled(true));
    });
    // Read after both saves, so the second one must have kept the log level written by the first.
    const std::string text = stored();
    EXPECT_NE(text.find("\"websrv_accesslog_level\":3"), std::string::npos) << text;
    EXPECT_NE(text.find("\"cli_wifi_enabled\":true"), std::string::npos) << text;
}

} // namespace
