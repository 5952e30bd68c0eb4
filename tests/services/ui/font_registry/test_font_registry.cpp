// The font registry on a card: built-in paths, shared and cached fonts, eviction, failures and `fontstat`.

#include "font_registry_i.h"
#include <lv_fs_storage.h>

#include <command_test.h>
#include <crash_test.h>
#include <log_capture.h>
#include <storage_board.h>

#include <core/log.h>
#include <sim_emmc_factory.h>

#include <filesystem>
#include <string>

namespace {

// Drives a font registry over card files and checks it from three sides: the pointers it returns,
// its table of loaded fonts and its log lines. Most tests go through run(), which fills the card,
// boots, and builds the registry for the test body. The factory card test boots by itself, because
// its card comes from the factory setup instead. The registry keeps unused fonts loaded up to
// seven entries, and several tests depend on that number.
extern "C" void fontstat_cli_command_entry(PipeSide* pipe, TekoString* args, void* context);

std::string path_of(int n) {
    return "/ext/apps_assets/shared/fonts/f" + std::to_string(n) + ".font";
}

class FontRegistryTest : public board_test::StorageBoard {
  protected:
    /** Ten fonts f0..f9 on the card (each the 7-pixel card font); `body` runs with the layer's drive C up. */
    void run(const std::function<void(FontRegistry*)>& body) {
        publish_storage_ = true;
        attach();
        const std::string folder = host_path(2, "apps_assets/shared/fonts");
        std::filesystem::create_directories(folder);
        // The names differ but the contents are the same, so the registry has to tell the fonts
        // apart by path. copy_file throws if the target exists, so the folder must not hold these
        // fonts yet.
        for(int n = 0; n < 10; n++) {
            std::filesystem::copy_file(std::string(TEKO_FONT_DIR) + "/vorn_regular_7.font",
                                       folder + "/f" + std::to_string(n) + ".font");
        }
        // All ten files are copies of one source, so the size of f0 stands for each of them.
        file_size_ = std::filesystem::file_size(folder + "/f0.font");
        boot([&](Storage* storage) {
            lv_init();
            lv_storage_driver_init();
            FontRegistry* registry = font_registry_alloc(storage);
            // The reference and eviction messages that traces() collects are trace lines, so the
            // level goes up before the body runs.
            teko_log_set_level(TekoLogLevelTrace);
            body(registry);
            teko_log_set_level(TekoLogLevelInfo);
            // Teardown runs in reverse: the registry goes first, while the drive and LVGL it was
            // built on are still up.
            font_registry_free(registry);
            lv_storage_driver_deinit();
            lv_deinit();
        });
    }
    size_t file_size_ = 0;
};

/** The registry's own trace lines (the storage service traces its files too). */
std::vector<std::string> traces(const sim_test::LogCapture& log) {
    std::vector<std::string> out;
    for(const std::string& line : log.lines('T')) {
        // rfind with position 0 can match only at the start of the line, which makes this a prefix
        // test.
        if(line.rfind("FontRegistry: ", 0) == 0) out.push_back(line);
    }
    return out;
}

// Looks the path up by text in the registry's own table. 0 means loaded but unused, while
// size_t(-1) means not in the table at all, so the eviction test can tell the two apart.
size_t refs_of(FontRegistry* r, const std::string& path) {
    for(size_t i = 0; i < r->loaded_count; i++) {
        if(path == r->loaded_fonts[i].key) return r->loaded_fonts[i].references;
    }
    return size_t(-1);
}

TEST_F(FontRegistryTest, BuiltInPathsAndMissingFilesAddNothing) {
    run([](FontRegistry* r) {
        sim_test::LogCapture log;
        EXPECT_EQ(font_registry_load_font(r, FONT_REGISTRY_PATH_REGULAR_9), &lv_font_vorn_regular_9);
        EXPECT_EQ(font_registry_load_font(r, FONT_REGISTRY_PATH_REGULAR_5), &lv_font_vorn_regular_5);
        font_registry_unload_font(r, &lv_font_vorn_regular_9);
        const char* missing = "/ext/apps_assets/shared/fonts/none.font";
        EXPECT_EQ(font_registry_load_font(r, missing), &lv_font_vorn_regular_5);
        // The second try fails afresh instead of being remembered, which is why the same warning
        // is expected twice below.
        EXPECT_EQ(font_registry_load_font(r, missing), &lv_font_vorn_regular_5);
        // The fallback is given back like any font, and ignored.
        font_registry_unload_font(r, &lv_font_vorn_regular_5);
        // Four loads and two unloads have gone by, yet neither the built-in fonts nor the fallback
        // took an entry.
        EXPECT_EQ(r->loaded_count, 0u);
        const std::string warn = std::string("FontRegistry: Font \"") + missing + "\" failed to load, using default";
        EXPECT_EQ(log.lines('W'), (std::vector<std::string>{warn, warn}));
        EXPECT_EQ(traces(log)[0], "FontRegistry: Font \"" FONT_REGISTRY_PATH_REGULAR_9 "\": baked");
    });
}

TEST_F(FontRegistryTest, OneLoadedCopyIsSharedAndStaysWhenUnused) {
    run([this](FontRegistry* r) {
        sim_test::LogCapture log;
        const lv_font_t* a = font_registry_load_font(r, path_of(0).c_str());
        const lv_font_t* b = font_registry_load_font(r, path_of(0).c_str());
        EXPECT_EQ(a, b);
        // Two failed loads would also return equal pointers, so the fallback font has to be ruled
        // out.
        EXPECT_NE(a, &lv_font_vorn_regular_5);
        EXPECT_EQ(a->line_height, 7);
        EXPECT_EQ(refs_of(r, path_of(0)), 2u);
        // The memory estimate is the size of the font file in bytes.
        EXPECT_EQ(r->loaded_fonts[0].estimated_memory_size, file_size_);
        font_registry_unload_font(r, a);
        font_registry_unload_font(r, b);
        EXPECT_EQ(refs_of(r, path_of(0)), 0u);
        EXPECT_EQ(font_registry_load_font(r, path_of(0).c_str()), a); // handed out again, not read again
        const std::string f = "FontRegistry: Font \"" + path_of(0) + "\": ";
        // The last line must read "+1" and not "newly loaded": the entry stayed at 0 references
        // and was taken up again. The count runs 1, 2, 1, 0, 1.
        EXPECT_EQ(traces(log), (std::vector<std::string>{f + "references=1 (newly loaded)", f + "references=2 (+1)",
                                                         f + "references=1 (-1)", f + "references=0 (-1)",
                                                         f + "references=1 (+1)"}));
    });
}

TEST_F(FontRegistryTest, TheEighthFontEvictsTheLeastRecentlyLoadedUnusedOne) {
    run([](FontRegistry* r) {
        // Each font is given back at once, which leaves seven entries with 0 references: the cache
        // is full and every entry could be evicted.
        for(int n = 0; n < 7; n++) font_registry_unload_font(r, font_registry_load_font(r, path_of(n).c_str()));
        // f0 was loaded again last, so f1 is now the least recent.
        font_registry_unload_font(r, font_registry_load_font(r, path_of(0).c_str()));
        EXPECT_EQ(r->loaded_count, 7u);
        sim_test::LogCapture log;
        const lv_font_t* eighth = font_registry_load_font(r, path_of(7).c_str());
        // One in, one out: f7 is added and f1 leaves, so the count stays at 7.
        EXPECT_EQ(r->loaded_count, 7u);
        EXPECT_EQ(refs_of(r, path_of(1)), size_t(-1));
        EXPECT_EQ(refs_of(r, path_of(0)), 0u);
        // The eviction is the last trace line, so it comes after the new font has been loaded.
        EXPECT_EQ(traces(log).back(), "FontRegistry: Font \"" + path_of(1) + "\": evicting from cache");
        font_registry_unload_font(r, eighth);
    });
}

TEST_F(FontRegistryTest, FontsInUseAreNeverEvicted) {
    run([](FontRegistry* r) {
        std::vector<const lv_font_t*> held;
        // Nine fonts in use go two past the cache's seven, as there is no unused entry to drop.
        for(int n = 0; n < 9; n++) held.push_back(font_registry_load_font(r, path_of(n).c_str()));
        EXPECT_EQ(r->loaded_count, 9u);
        // Each later unload trims one step, down to the cache's size.
        font_registry_unload_font(r, held[0]);
        EXPECT_EQ(r->loaded_count, 8u);
        font_registry_unload_font(r, held[1]);
        EXPECT_EQ(r->loaded_count, 7u);
        // These seven unloads bring the remaining entries to 0 references, but the count is
        // already 7, so they all stay.
        for(int n = 2; n < 9; n++) font_registry_unload_font(r, held[size_t(n)]);
        EXPECT_EQ(r->loaded_count, 7u);
    });
}

TEST_F(FontRegistryTest, FontstatPrintsTheTable) {
    run([this](FontRegistry* r) {
        // Published so that the command can reach this registry, and withdrawn again before run()
        // frees it.
        teko_record_create(RECORD_FONT_REGISTRY, r);
        const lv_font_t* f0 = font_registry_load_font(r, path_of(0).c_str());
        font_registry_load_font(r, path_of(1).c_str());
        // f1 is loaded twice and f0 is given back, so the table shows a shared font beside an
        // unused one.
        font_registry_load_font(r, path_of(1).c_str());
        font_registry_unload_font(r, f0);
        char expected[512];
        // The total counts entries, not references: three loads made two fonts, hence twice the
        // file size. The rows show the bare file name, without folder or extension.
        snprintf(expected, sizeof(expected),
                 "Loaded: 2 fonts, %zu bytes\r\n"
                 "Font                                Refs     Size\r\n"
                 "f0                                     0 %8zu\r\n"
                 "f1                                     2 %8zu\r\n",
                 2 * file_size_, file_size_, file_size_);
        EXPECT_EQ(sim_test::run_command(fontstat_cli_command_entry, ""), expected);
        const std::string usage = "Usage: fontstat [options]\r\nPrint font registry cache state.\r\nOptions:\r\n"
                                  "  -h, --help    Show this help message\r\n";
        EXPECT_EQ(sim_test::run_command(fontstat_cli_command_entry, "-h"), usage);
        EXPECT_EQ(sim_test::run_command(fontstat_cli_command_entry, "--help"), usage);
        // A bad argument gets its own line first, then the same usage text as the help options.
        EXPECT_EQ(sim_test::run_command(fontstat_cli_command_entry, "-x"), "Unknown argument: -x\r\n" + usage);
        teko_record_destroy(RECORD_FONT_REGISTRY);
        // The registry still works through its pointer once the record is gone: f1 goes from 2
        // references to 3 and back.
        font_registry_unload_font(r, font_registry_load_font(r, path_of(1).c_str()));
    });
}

TEST_F(FontRegistryTest, TheFactoryCardHoldsEveryCardFont) {
    publish_storage_ = true;
    // Prepares the card and the board's configuration, so it must succeed before boot(); ASSERT
    // ends the test here if it does not.
    ASSERT_TRUE(sim_emmc_board_setup(folder_.c_str(), &config_));
    boot([](Storage* storage) {
        lv_init();
        lv_storage_driver_init();
        FontRegistry* r = font_registry_alloc(storage);
        for(const char* name : {"vorn_regular_7", "vorn_regular_14", "vorn_bold_10", "vorn_bold_7", "vorn_condensed_7",
                                "vorn_superscript_7", "vorn_tiny", "lana_pixel_regular_11"}) {
            const std::string path = std::string("/ext/apps_assets/shared/fonts/") + name + ".font";
            const lv_font_t* font = font_registry_load_font(r, path.c_str());
            // A font missing from the card would come back as this fallback, so any other pointer
            // means the file was loaded.
            EXPECT_NE(font, &lv_font_vorn_regular_5) << name;
            // Given back inside the loop, so the eighth name finds an unused entry to evict when
            // it passes the limit of seven.
            font_registry_unload_font(r, font);
        }
        font_registry_free(r);
        lv_storage_driver_deinit();
        lv_deinit();
    });
}

TEST_F(FontRegistryTest, MisuseIsFatal) {
    // Each case in a process of its own: the crash ends it.
    EXPECT_CRASH(run([](FontRegistry* r) {
                     // A copy has the same contents as a built-in font but another address, and
                     // the registry knows fonts by address.
                     lv_font_t other = lv_font_vorn_regular_9;
                     font_registry_unload_font(r, &other);
                 }),
                 "Font provided to `unload` is not loaded in this FontRegistry");
    EXPECT_CRASH(run([](FontRegistry* r) { font_registry_load_font(r, nullptr); }), "teko_check failed");
    EXPECT_CRASH(run([](FontRegistry* r) {
                     const lv_font_t* f = font_registry_load_font(r, path_of(0).c_str());
                     font_registry_unload_font(r, f);
                     // After the first unload the font is still cached with 0 references, so this
                     // call fails on the count and not as an unknown font.
                     font_registry_unload_font(r, f);
                 }),
                 "Font unloaded more often than loaded");
}

} // namespace
