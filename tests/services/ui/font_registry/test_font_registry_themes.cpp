// Themes made over the font registry: the fonts the device's card holds, one reference each while the theme
// lives, none after.

#include <font_registry.h>
#include <font_registry_themes.h>
#include <lv_fs_storage.h>
#include <lv_theme_back.h>
#include <lv_theme_front.h>
#include <storage_board.h>

#include <filesystem>

namespace {

// Builds the front and back themes over one registry and follows its reference counts through
// their lives. Three font files are put on the card, the registry is published as a record, and
// then the themes are made. While both live, the registry must count one reference for each text
// style that uses a card font; once both are freed, none may remain.
class FontRegistryThemes : public board_test::StorageBoard {};

size_t references(FontRegistry* r) {
    // A null path asks for the sum over all fonts instead of the count of one.
    return font_registry_get_references(r, nullptr);
}

TEST_F(FontRegistryThemes, FontsOfTheCardHeldWhileTheThemesLive) {
    publish_storage_ = true;
    attach();
    const std::string folder = host_path(2, "apps_assets/shared/fonts");
    std::filesystem::create_directories(folder);
    for(const char* name : {"vorn_regular_7", "vorn_regular_14", "vorn_bold_10"}) {
        std::filesystem::copy_file(std::string(TEKO_FONT_DIR) + "/" + name + ".font", folder + "/" + name + ".font");
    }
    boot([](Storage* storage) {
        lv_init();
        lv_storage_driver_init();
        FontRegistry* registry = font_registry_alloc(storage);
        // The theme calls below take only a display, so the registry has to be published before
        // them.
        teko_record_create(RECORD_FONT_REGISTRY, registry);
        lv_display_t* front = lv_display_create(72, 16);
        lv_display_t* back = lv_display_create(160, 80);

        lv_theme_t* f = lv_theme_front_alloc(front);
        lv_theme_t* b = lv_theme_back_alloc(back);
        EXPECT_EQ(f->font_normal, &lv_font_vorn_regular_5);
        EXPECT_EQ(lv_font_get_line_height(f->font_large), 7);
        EXPECT_EQ(b->font_normal, &lv_font_vorn_regular_9);
        EXPECT_EQ(lv_font_get_line_height(b->font_large), 10);
        // The cast relies on the lv_theme_t lying at the very start of LvThemeStyled.
        const LvThemeFonts& fonts = reinterpret_cast<LvThemeStyled*>(b)->fonts;
        EXPECT_EQ(lv_font_get_line_height(fonts.title), 14);
        // The 7-pixel font is shared by the front's large and the back's two dialog texts.
        EXPECT_EQ(fonts.dialog, f->font_large);
        EXPECT_EQ(fonts.dialog_sub, f->font_large);
        for(const char* name : {"vorn_regular_7", "vorn_regular_14", "vorn_bold_10"}) {
            const std::string path = std::string("/ext/apps_assets/shared/fonts/") + name + ".font";
            EXPECT_GT(font_registry_get_references(registry, path.c_str()), 0u) << name;
        }
        // The 7-pixel font counts three times, the 10-pixel and 14-pixel ones once each: 3 + 1 + 1
        // = 5. The built-in normal fonts add nothing.
        EXPECT_EQ(references(registry), 5u);

        lv_theme_front_free(f);
        lv_theme_back_free(b);
        // Checks references, not entries: unused fonts may still be cached here.
        EXPECT_EQ(references(registry), 0u);
        lv_deinit();
        teko_record_destroy(RECORD_FONT_REGISTRY);
        font_registry_free(registry);
        lv_storage_driver_deinit();
    });
}

} // namespace
