// About: the texts of its screens, and the app on the GUI board walked through as a person does: the menu, the
// device and firmware screens, the compliance marks, the libraries with their QR codes, and Back to the settings
// menu.

#include <app_board.h>
#include <golden.h>

#include "about_i.h"

#include <web_server.h>

#include <lvgl.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Builds the General text from fixed facts, so a test varies only the name and the two radio
// addresses; a null address leaves its line out. The numbers 1, 22, 3, 4 come out as "1.T22B3C4".
// The twelve serial bytes print as 24 hex digits broken after the ninth byte, which puts "4ff4af"
// on its own line. The result is copied out before the TekoString is freed.
std::string general(const char* name, const char* wifi, const char* ble) {
    const uint8_t uid[12] = {0xf6, 0x09, 0xa6, 0xc3, 0x3c, 0xe1, 0xea, 0x9b, 0xec, 0x4f, 0xf4, 0xaf};
    const uint8_t mac[6] = {0x02, 0x80, 0xe1, 0x4f, 0xaf, 0xe1};
    const AboutGeneralFacts facts = {name, uid, sizeof(uid), 1, 22, 3, 4, wifi, ble, mac};
    TekoString* text = teko_string_alloc();
    about_general_text(text, &facts);
    std::string out = teko_string_get_cstr(text);
    teko_string_free(text);
    return out;
}

TEST(AboutText, TheGeneralScreenTellsTheDeviceWithAHashDrawnAsItself) {
    // LVGL's recolor markup runs from "#RRGGBB " to the next "#", so a "#" in the name has to be
    // doubled to be drawn as itself: "Desk #1" becomes "Desk ##1". With both radio addresses null,
    // the USB line follows the hardware version directly.
    EXPECT_EQ("#888888 Name:# Desk ##1\n"
              "#888888 Serial number:#\nf609a6c33ce1ea9bec\n4ff4af\n"
              "#888888 Hardware version:#\n1.T22B3C4\n"
              "#888888 Mac address [USB]:#\n02:80:e1:4f:af:e1\n"
              "#888888 Front display:#\n72x16 (LED)\n"
              "#888888 Back display:#\n160x80 (OLED)",
              general("Desk #1", nullptr, nullptr));
}

TEST(AboutText, TheRadioAddressesShowOnlyOnceReported) {
    const std::string text = general("Kestrin", "aa:bb:cc:dd:ee:ff", "11:22:33:44:55:66");
    const size_t wifi = text.find("#888888 Mac address [Wi-Fi]:#\naa:bb:cc:dd:ee:ff\n");
    const size_t ble = text.find("#888888 Mac address [BLE]:#\n11:22:33:44:55:66\n");
    const size_t usb = text.find("#888888 Mac address [USB]:#");
    // These two stop the test before the order is compared: npos is the largest size_t, so a
    // missing BLE line would otherwise pass as lying after the Wi-Fi one.
    ASSERT_NE(std::string::npos, wifi);
    ASSERT_NE(std::string::npos, ble);
    EXPECT_LT(wifi, ble);
    EXPECT_LT(ble, usb);
    EXPECT_EQ(std::string::npos, general("Kestrin", nullptr, nullptr).find("[Wi-Fi]"));
}

TEST(AboutText, TheUptimeIsDaysThenTwoDigitHoursAndMinutes) {
    // Leftover seconds are dropped, not rounded: 59 still reads 00m, and 86399, one second short
    // of a day, reads 23h 59m. 86400 + 3600 + 60 moves each of the three fields to one, and days
    // are not padded as hours and minutes are.
    const struct {
        uint32_t seconds;
        const char* shown;
    } cases[] = {
        {0, "0d 00h 00m"},
        {59, "0d 00h 00m"},
        {86400 + 3600 + 60, "1d 01h 01m"},
        {86399, "0d 23h 59m"},
        {12 * 86400 + 7 * 3600 + 30 * 60, "12d 07h 30m"},
    };
    for(const auto& c : cases) {
        // The commit hash carries a "#" to show that it is doubled like the device name: "abc#def"
        // is expected as "abc##def".
        const AboutFirmwareFacts facts = {"1.2.3", "main", "abc#def", "27.15.0", "2024-01-02", c.seconds};
        TekoString* text = teko_string_alloc();
        about_firmware_text(text, &facts);
        EXPECT_EQ(std::string("#888888 Version:# 1.2.3\n#888888 Branch:#\nmain\n#888888 Commit hash:#\nabc##def\n"
                              "#888888 API version:# 27.15.0\n#888888 Build date:#\n2024-01-02\n#888888 Uptime:# ") +
                      c.shown + "\n",
                  teko_string_get_cstr(text))
            << c.seconds;
        teko_string_free(text);
    }
}

// Reads the component list one row per library, in the form name|license|url that the test below
// rebuilds from the app's table. Blank lines are skipped, and a file that cannot be opened gives
// an empty list.
std::vector<std::string> component_rows() {
    std::ifstream file(TEKO_OPEN_SOURCE_DIR "/components.txt");
    std::vector<std::string> rows;
    for(std::string line; std::getline(file, line);) {
        if(!line.empty()) rows.push_back(line);
    }
    return rows;
}

TEST(AboutLibs, TheListIsTheBuildsComponentList) {
    std::vector<std::string> listed;
    for(size_t i = 0; i < about_get_libs_count(); i++) {
        const AboutLibInfo* lib = about_get_lib_info(i);
        listed.push_back(std::string(lib->name) + "|" + lib->license + "|" + lib->url);
    }
    const std::vector<std::string> built = component_rows();
    // Two empty lists would compare equal, so a list that was not found has to fail here. The
    // comparison after it also holds the order of the rows.
    EXPECT_FALSE(built.empty());
    EXPECT_EQ(built, listed);
}

const board_test::AppRow kAbout = {"About", "about", about_entry};

// The text of the first label under `obj`, depth first.
const char* first_label_text(lv_obj_t* obj) {
    // Only a plain label matches, as lv_obj_check_type compares the exact class. The pointer
    // returned is the label's own buffer, so it has to be copied while the GUI lock is held. A
    // label with empty text still ends the search, since only null means that none was found.
    if(lv_obj_check_type(obj, &lv_label_class)) return lv_label_get_text(obj);
    for(uint32_t i = 0; i < lv_obj_get_child_count(obj); i++) {
        if(const char* text = first_label_text(lv_obj_get_child(obj, int32_t(i)))) return text;
    }
    return nullptr;
}

// True when every channel byte is zero, which is how a display with nothing drawn on it is told.
bool dark(const sim_png::Image& image) {
    for(uint8_t value : image.pixels) {
        if(value) return false;
    }
    return true;
}

// What zbarimg reads in the picture, enlarged so that a module is several pixels.
std::string decode_qr(const sim_png::Image& image, const std::string& path) {
    // Each target pixel takes the source pixel at its coordinates divided by k, so x = 7, y = 9
    // reads column 1, row 2. A 160x80 back display becomes 640x320 with hard module edges.
    constexpr uint32_t k = 4;
    sim_png::Image big{image.width * k, image.height * k, image.channels, {}};
    for(uint32_t y = 0; y < big.height; y++) {
        for(uint32_t x = 0; x < big.width; x++) {
            for(uint32_t c = 0; c < image.channels; c++)
                big.pixels.push_back(image.pixels[((y / k) * image.width + x / k) * image.channels + c]);
        }
    }
    if(!sim_png::write_file(path, big)) return "";
    // --raw prints the content without the symbology prefix, and the quotes keep a path with
    // spaces in one piece. When nothing is read the result stays empty, as it does when the
    // picture cannot be written, and the caller's comparison with the URL then fails.
    FILE* pipe = popen(("zbarimg --raw -q '" + path + "' 2>/dev/null").c_str(), "r");
    if(!pipe) return "";
    std::string out;
    char buffer[256];
    while(size_t got = fread(buffer, 1, sizeof(buffer), pipe)) out.append(buffer, got);
    pclose(pipe);
    while(!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

class AboutApp : public board_test::AppBoard {};

TEST_F(AboutApp, GeneralTellsTheDeviceAndBackGoesToTheSettingsMenuWithAboutSelected) {
    board_test::calls().device_name = "Desk #1";
    run_app(kAbout, nullptr, [&] {
        EXPECT_TRUE(golden::matches("about_main_back", frame(GuiDisplayIdBack)));
        press(InputKeyOk, 300);
        EXPECT_TRUE(golden::matches("about_general_front", frame(GuiDisplayIdFront)));
        EXPECT_TRUE(golden::matches("about_general_back", frame(GuiDisplayIdBack)));
        press(InputKeyBack, 300);
        // The same picture as on opening, so the first Back both closes General and leaves the
        // menu as it was. Only the second Back leaves the app, handing "about" to the settings
        // menu.
        EXPECT_TRUE(golden::matches("about_main_back", frame(GuiDisplayIdBack))) << "the bar back at ABOUT";
        EXPECT_TRUE(board_test::calls().replaced.empty());
        press(InputKeyBack, 300);
        EXPECT_EQ(std::vector<std::string>{"settings_menu about"}, board_test::calls().replaced);
        EXPECT_TRUE(dark(frame(GuiDisplayIdFront)));
        EXPECT_TRUE(dark(frame(GuiDisplayIdBack)));
    });
}

TEST_F(AboutApp, FirmwareShowsTheApiVersionAndTheUptime) {
    run_app(kAbout, nullptr, [&] {
        // Just over a minute has to pass before the screen is opened, so that the uptime reads
        // 01m; the short presses after it stay far from the second minute.
        teko_delay_ms(61000);
        press(InputKeyUp, 50);
        press(InputKeyOk, 300);
        // The lock keeps the widget tree still while it is searched, and the text is copied into a
        // std::string before the lock is released.
        gui_lock(gui);
        GuiLayer* layer = gui_get_layer(gui, GuiLayerIdMain);
        const std::string text =
            first_label_text(reinterpret_cast<lv_obj_t*>(gui_layer_get_root_widget(layer, GuiDisplayIdFront)));
        gui_unlock(gui);
        TekoString* api = teko_string_alloc();
        web_server_get_api_version_string(api);
        EXPECT_STREQ("27.15.0", teko_string_get_cstr(api));
        EXPECT_NE(std::string::npos, text.find("#888888 API version:# 27.15.0\n")) << text;
        EXPECT_NE(std::string::npos, text.find("#888888 Uptime:# 0d 00h 01m\n")) << text;
        teko_string_free(api);
    });
}

TEST_F(AboutApp, ComplianceShowsTheMarksOnTheBack) {
    run_app(kAbout, nullptr, [&] {
        // Each Up moves one row on from General: one reaches the firmware screen, two the
        // compliance marks and three the libraries.
        press(InputKeyUp, 50);
        press(InputKeyUp, 50);
        press(InputKeyOk, 300);
        EXPECT_TRUE(golden::matches("about_compliance_front", frame(GuiDisplayIdFront)));
        EXPECT_TRUE(golden::matches("about_compliance_back", frame(GuiDisplayIdBack)));
    });
}

TEST_F(AboutApp, EachLibrarysQrCodeLeadsToItsPage) {
    run_app(kAbout, nullptr, [&] {
        for(int i = 0; i < 3; i++) press(InputKeyUp, 50);
        press(InputKeyOk, 300);
        // Each round opens the selected library, reads its code, goes Back to the list and moves
        // one row on, so the list's selection keeps step with i.
        for(size_t i = 0; i < about_get_libs_count(); i++) {
            const AboutLibInfo* lib = about_get_lib_info(i);
            press(InputKeyOk, 300);
            const sim_png::Image back = frame(GuiDisplayIdBack);
            // One stored picture is enough for the layout; the other libraries are checked by what
            // their codes decode to.
            if(i == 0) {
                EXPECT_TRUE(golden::matches("about_lib_info_back", back));
            }
            EXPECT_EQ(lib->url, decode_qr(back, golden::output_path("about_qr_" + std::to_string(i), ""))) << lib->name;
            press(InputKeyBack, 300);
            press(InputKeyUp, 50);
        }
        EXPECT_TRUE(board_test::calls().replaced.empty());
    });
}

} // namespace
