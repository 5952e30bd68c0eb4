#include "font_registry_themes.h"

#include "font_registry.h"

#include <lv_theme_back.h>
#include <lv_theme_front.h>

#include <core/record.h>

#include <initializer_list>

namespace {

constexpr const char* kRegular5 = LV_THEME_FONT_DIR "vorn_regular_5.font";
constexpr const char* kRegular7 = LV_THEME_FONT_DIR "vorn_regular_7.font";
constexpr const char* kRegular9 = LV_THEME_FONT_DIR "vorn_regular_9.font";
constexpr const char* kRegular14 = LV_THEME_FONT_DIR "vorn_regular_14.font";
constexpr const char* kBold10 = LV_THEME_FONT_DIR "vorn_bold_10.font";

// Hands the fonts of a registry-made theme back and closes its record.
void release(LvThemeStyled* t) {
    FontRegistry* registry = static_cast<FontRegistry*>(t->font_registry);
    const LvThemeFonts& f = t->fonts;
    for(const lv_font_t* font : {f.small, f.normal, f.large, f.dialog, f.dialog_sub, f.title}) {
        if(font) font_registry_unload_font(registry, font);
    }
    teko_record_close(RECORD_FONT_REGISTRY);
}

// Opens the record (waiting until the registry's start-up hook has made it), loads the theme's fonts (a path
// not given stays null) and makes the theme, which keeps the record.
lv_theme_t* create(lv_theme_t* (*make)(lv_display_t*, const LvThemeFonts*), lv_display_t* disp, const char* small,
                   const char* normal, const char* large, const char* dialog, const char* title) {
    FontRegistry* registry = static_cast<FontRegistry*>(teko_record_open(RECORD_FONT_REGISTRY));
    const auto font = [registry](const char* path) { return path ? font_registry_load_font(registry, path) : nullptr; };
    // The back theme's dialog texts load their font once each, as two users of it.
    const LvThemeFonts fonts = {font(small), font(normal), font(large), font(dialog), font(dialog), font(title)};
    lv_theme_t* theme = make(disp, &fonts);
    LvThemeStyled* t = reinterpret_cast<LvThemeStyled*>(theme);
    t->font_registry = registry;
    t->release_fonts = release;
    return theme;
}

} // namespace

extern "C" {

lv_theme_t* lv_theme_front_alloc(lv_display_t* disp) {
    return create(lv_theme_front_create, disp, kRegular5, kRegular5, kRegular7, nullptr, nullptr);
}

lv_theme_t* lv_theme_back_alloc(lv_display_t* disp) {
    return create(lv_theme_back_create, disp, kRegular5, kRegular9, kBold10, kRegular7, kRegular14);
}

} // extern "C"
