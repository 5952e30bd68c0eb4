#pragma once

// The font registry: turns a font file's path into a loaded font, shared by reference count between its users
// and kept, once unused, until the cache holds eight fonts. Two paths answer with the built-in fonts. Record
// "font_registry", made by the start-up hook.

#include <lvgl.h>

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define RECORD_FONT_REGISTRY "font_registry"

#define FONT_REGISTRY_PATH_REGULAR_5 "/ext/apps_assets/shared/fonts/vorn_regular_5.font"
#define FONT_REGISTRY_PATH_REGULAR_9 "/ext/apps_assets/shared/fonts/vorn_regular_9.font"

typedef struct FontRegistry FontRegistry;
typedef struct Storage Storage;

/** The start-up hook: the registry over "storage", published as its record. */
void font_registry_startup(void);

/** The font of the path (a built-in, a shared one with one reference more, or newly read); the built-in
 * 5-pixel font when the file cannot be read. Never null. */
const lv_font_t* font_registry_load_font(FontRegistry* registry, const char* font_path);
/** Gives one reference back; built-in fonts are ignored. An unused font stays cached until evicted. */
void font_registry_unload_font(FontRegistry* registry, const lv_font_t* font);
/** The references not given back yet of the font read from `font_path`, 0 when it is not loaded; with a null path,
 * of every loaded font. */
size_t font_registry_get_references(FontRegistry* registry, const char* font_path);

/** A registry over `storage` that is not published, for boards that run the GUI without the start-up hook; free it
 * with font_registry_free. */
FontRegistry* font_registry_alloc(Storage* storage);
void font_registry_free(FontRegistry* registry);

#ifdef __cplusplus
}
#endif
