#pragma once

// What a settings app shows of itself in the settings menu. The menu calls each settings app's entry with a
// descriptor on its own thread; the app fills it and returns without building a screen. The loader calls the same
// entry with the app's start argument instead, so an entry asks settings_app_descriptor_from_argument which of the
// two it was given.

#include <core/teko_string.h>

#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    TekoString* front_title;
    TekoString* back_title;
    TekoString* menu_extra;
    TekoString* front_icon;
    TekoString* back_icon;
    bool display_in_menu;
} SettingsAppDescriptor;

/** Five empty strings, shown in the menu. */
SettingsAppDescriptor* settings_app_descriptor_alloc(void);
/** Back to the state of a new descriptor. */
void settings_app_descriptor_reset(SettingsAppDescriptor* descriptor);
void settings_app_descriptor_free(SettingsAppDescriptor* descriptor);

/** The descriptor that an entry's argument is, or null when it is anything else (null, or a start argument from
 * the loader: a text a person typed must never be taken for one). */
SettingsAppDescriptor* settings_app_descriptor_from_argument(void* argument);

/** Fills both titles and both icons, and clears the state text. */
void settings_app_descriptor_set(SettingsAppDescriptor* descriptor, const char* title, const char* front_icon,
                                 const char* back_icon);

#ifdef __cplusplus
}
#endif
