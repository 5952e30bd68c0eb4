#pragma once

// Looks of the timer screen: the background animation or image the front display shows behind the timer. The
// default theme is built in; more are folders under VORN_THEMES_PATH with a "theme.json".

#include <core/teko_string.h>

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VORN_THEMES_PATH "/ext/apps_assets/vorn/themes"
#define VORN_THEME_DEFAULT_NAME "vorn"
#define VORN_THEME_DEFAULT_BG_PATH "/ext/apps_assets/vorn/animations/indicator_vorn_72x16.anim"
/** The order of a theme whose "theme.json" gives none. */
#define VORN_THEME_ORDER_UNSET 999u

typedef enum : uint8_t {
    VornThemeFileTypeImage = 0,
    VornThemeFileTypeAnim = 1,
    VornThemeFileTypeMax = 2,
} VornThemeFileType;

typedef struct {
    const char* extension;
    VornThemeFileType type;
} VornThemeFileSpec;

typedef struct VornTheme VornTheme;

/** The values of a theme; the texts live as long as the theme is unchanged. */
typedef struct {
    const char* name;
    const char* bg_path;
    VornThemeFileType bg_type;
    uint32_t order;
} VornThemeInfo;

/** Empty name and path, order 0. */
VornTheme* vorn_theme_alloc(void);
void vorn_theme_free(VornTheme* theme);
void vorn_theme_set(VornTheme* theme, const VornTheme* source);
VornTheme* vorn_theme_alloc_set(const VornTheme* source);
VornTheme* vorn_theme_alloc_default(void);
void vorn_theme_set_default(VornTheme* theme);
void vorn_theme_get_info(const VornTheme* theme, VornThemeInfo* info);
const char* vorn_theme_get_name(const VornTheme* theme);
bool vorn_theme_is_default(const VornTheme* theme);
/** Reads the theme of that name (the default one for "vorn"); false when it cannot be used, and then `theme` may
 * be partly changed. Names that are not a single plain folder name are refused. */
bool vorn_theme_read(VornTheme* theme, const char* name);
/** By order, then by name; negative, 0 or positive. */
int vorn_theme_cmp(const VornTheme* a, const VornTheme* b);
void vorn_theme_swap(VornTheme* a, VornTheme* b);

/** The background kinds by file ending, in the order they are tried. */
#define VORN_THEME_BG_SPECS_COUNT 3
extern const VornThemeFileSpec vorn_theme_bg_specs[VORN_THEME_BG_SPECS_COUNT];

#ifdef __cplusplus
}
#endif
