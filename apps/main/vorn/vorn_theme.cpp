/*
 * Keeps a theme as a name, a background path with its file type, and a sort order. A theme is
 * filled from the built-in defaults, from another theme, or by vorn_theme_read from the theme.json
 * in its folder. That read checks the name, then the folder, then lets read_config check the file
 * and the background it names. Comparing and swapping work on whole themes, which is what sorting
 * a list of them needs.
 */
#include "vorn_theme.h"

#include <storage.h>
#include <toolbox/json/json_helper.h>

#include <core/check.h>
#include <core/log.h>
#include <core/record.h>

#include <cmath>
#include <cstring>

#define TAG "VornTheme"

// Owns both strings from vorn_theme_alloc to vorn_theme_free; the setters change their contents
// and leave the pointers alone.
struct VornTheme {
    TekoString* name;
    TekoString* bg_path;
    VornThemeFileType bg_type;
    uint32_t order;
};

namespace {

constexpr char kConfigFileName[] = "theme.json";
constexpr char kOrderKey[] = "order";
constexpr char kBgPathKey[] = "bg_path";

// A theme name becomes one folder below the themes folder: nothing that could leave it or name another level.
bool is_plain_folder_name(const char* name) {
    // The name is joined as "themes folder/name", so an empty name or "." would mean the themes
    // folder itself and ".." its parent.
    if(!name[0] || strcmp(name, ".") == 0 || strcmp(name, "..") == 0) return false;
    return !strchr(name, '/') && !strchr(name, '\\');
}

bool type_from_path(const TekoString* path, VornThemeFileType* type) {
    const char* text = teko_string_get_cstr(path);
    const char* dot = strrchr(text, '.');
    // A slash after the last dot means the dot belongs to a folder: "/a.b/file" gives ".b/file"
    // and is refused. The extension match below is case-sensitive, so "bg.PNG" is refused too.
    if(!dot || strchr(dot, '/')) return false;
    for(const VornThemeFileSpec& entry : vorn_theme_bg_specs) {
        if(strcmp(dot + 1, entry.extension) == 0) {
            *type = entry.type;
            return true;
        }
    }
    return false;
}

// Reads without defaults: the config layer would otherwise write them back into the theme's file.
bool read_config(VornTheme* theme, Storage* storage, const TekoString* folder, const char* name) {
    TekoString* config_path = teko_string_alloc_printf("%s/%s", teko_string_get_cstr(folder), kConfigFileName);
    TekoString* bg_path = teko_string_alloc();
    bool ok = false;
    JsonConfig* config = nullptr;
    // Runs once; the loop is there so that a failed step can break to the shared cleanup below.
    do {
        if(!storage_file_exists(storage, teko_string_get_cstr(config_path))) {
            TEKO_LOG_D(TAG, "Failed to open config file: %s", teko_string_get_cstr(config_path));
            break;
        }
        config = json_config_alloc();
        if(json_config_open(config, teko_string_get_cstr(config_path)) != JsonConfigStatusOk) {
            TEKO_LOG_D(TAG, "Failed to open config file: %s", teko_string_get_cstr(config_path));
            break;
        }
        float order = 0;
        // The range is checked before the cast, since converting a float that does not fit
        // uint32_t is undefined. A missing, negative or infinite order counts as unset, and 2.7
        // becomes 2. The number passes through a float, so 4294967295 rounds up to 4294967296 and
        // is unset as well.
        const bool has_order = json_config_read_number(config, kOrderKey, &order, nullptr) == JsonConfigStatusOk &&
                               std::isfinite(order) && order >= 0 && double(order) < 4294967296.0;
        theme->order = has_order ? uint32_t(order) : VORN_THEME_ORDER_UNSET;
        if(json_config_read_str(config, kBgPathKey, bg_path, nullptr) != JsonConfigStatusOk) {
            TEKO_LOG_D(TAG, "Failed to read %s key", kBgPathKey);
            break;
        }
        VornThemeFileType type = VornThemeFileTypeMax;
        if(!type_from_path(bg_path, &type)) {
            TEKO_LOG_D(TAG, "Failed to parse file type from path %s", teko_string_get_cstr(bg_path));
            break;
        }
        // The background path is used as the file gives it, not joined to the theme's folder.
        if(!storage_file_exists(storage, teko_string_get_cstr(bg_path))) {
            TEKO_LOG_D(TAG, "Failed to find file %s", teko_string_get_cstr(bg_path));
            break;
        }
        // Name, path and type are taken over only once the last check has passed.
        teko_string_set(theme->bg_path, bg_path);
        theme->bg_type = type;
        teko_string_set_str(theme->name, name);
        ok = true;
    } while(false);
    // Still null when the config file was not there.
    if(config) json_config_free(config);
    teko_string_free(bg_path);
    teko_string_free(config_path);
    return ok;
}

} // namespace

extern "C" {

// Extensions stand without the dot, because type_from_path compares the text after it. A new kind
// of background needs a row here and a matching count.
const VornThemeFileSpec vorn_theme_bg_specs[VORN_THEME_BG_SPECS_COUNT] = {
    {"bin", VornThemeFileTypeImage},
    {"png", VornThemeFileTypeImage},
    {"anim", VornThemeFileTypeAnim},
};

VornTheme* vorn_theme_alloc(void) {
    // Blank rather than default: both strings are empty until a setter or vorn_theme_read fills
    // them.
    return new VornTheme{teko_string_alloc(), teko_string_alloc(), VornThemeFileTypeImage, 0};
}

void vorn_theme_free(VornTheme* theme) {
    teko_check(theme);
    teko_string_free(theme->name);
    teko_string_free(theme->bg_path);
    delete theme;
}

void vorn_theme_set(VornTheme* theme, const VornTheme* source) {
    teko_check(theme);
    teko_check(source);
    teko_string_set(theme->name, source->name);
    teko_string_set(theme->bg_path, source->bg_path);
    theme->bg_type = source->bg_type;
    theme->order = source->order;
}

VornTheme* vorn_theme_alloc_set(const VornTheme* source) {
    VornTheme* theme = vorn_theme_alloc();
    vorn_theme_set(theme, source);
    return theme;
}

void vorn_theme_set_default(VornTheme* theme) {
    teko_check(theme);
    teko_string_set_str(theme->name, VORN_THEME_DEFAULT_NAME);
    teko_string_set_str(theme->bg_path, VORN_THEME_DEFAULT_BG_PATH);
    theme->bg_type = VornThemeFileTypeAnim;
    theme->order = 0;
}

VornTheme* vorn_theme_alloc_default(void) {
    VornTheme* theme = vorn_theme_alloc();
    vorn_theme_set_default(theme);
    return theme;
}

// The info borrows the theme's strings: its pointers must not outlive the theme or be used after
// the theme is set, read or swapped again.
void vorn_theme_get_info(const VornTheme* theme, VornThemeInfo* info) {
    teko_check(theme);
    teko_check(info);
    info->name = teko_string_get_cstr(theme->name);
    info->bg_path = teko_string_get_cstr(theme->bg_path);
    info->bg_type = theme->bg_type;
    info->order = theme->order;
}

const char* vorn_theme_get_name(const VornTheme* theme) {
    teko_check(theme);
    return teko_string_get_cstr(theme->name);
}

bool vorn_theme_is_default(const VornTheme* theme) {
    teko_check(theme);
    return teko_string_equal_str(theme->name, VORN_THEME_DEFAULT_NAME);
}

bool vorn_theme_read(VornTheme* theme, const char* name) {
    teko_check(theme);
    teko_check(name);
    // The default theme is built in, so it is answered before storage is opened and cannot fail.
    if(strcmp(name, VORN_THEME_DEFAULT_NAME) == 0) {
        vorn_theme_set_default(theme);
        return true;
    }
    if(!is_plain_folder_name(name)) {
        TEKO_LOG_D(TAG, "Not a theme folder name: %s", name);
        return false;
    }
    auto* storage = static_cast<Storage*>(teko_record_open(RECORD_STORAGE));
    TekoString* folder = teko_string_alloc_printf("%s/%s", VORN_THEMES_PATH, name);
    bool ok = false;
    if(!storage_dir_exists(storage, teko_string_get_cstr(folder))) {
        TEKO_LOG_D(TAG, "Failed to find theme folder %s", teko_string_get_cstr(folder));
    } else {
        ok = read_config(theme, storage, folder, name);
    }
    teko_string_free(folder);
    teko_record_close(RECORD_STORAGE);
    return ok;
}

int vorn_theme_cmp(const VornTheme* a, const VornTheme* b) {
    teko_check(a);
    teko_check(b);
    // Compared, not subtracted: the difference of two large orders does not fit the result.
    if(a->order != b->order) return a->order < b->order ? -1 : 1;
    // Themes with equal orders, such as two that are both unset, are sorted by name.
    return teko_string_cmp(a->name, b->name);
}

// Exchanges the contents, so a pointer to either theme stays valid but then describes the other
// one.
void vorn_theme_swap(VornTheme* a, VornTheme* b) {
    teko_check(a);
    teko_check(b);
    teko_string_swap(a->name, b->name);
    teko_string_swap(a->bg_path, b->bg_path);
    std::swap(a->bg_type, b->bg_type);
    std::swap(a->order, b->order);
}

} // extern "C"
