#pragma once

// What a settings app shows of itself in the settings menu.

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

#ifdef __cplusplus
}
#endif
