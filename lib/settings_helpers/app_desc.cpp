#include "settings_helpers/app_desc.h"

#include <core/check.h>

#include <cstdlib>
#include <initializer_list>

extern "C" SettingsAppDescriptor* settings_app_descriptor_alloc(void) {
    auto* descriptor = static_cast<SettingsAppDescriptor*>(calloc(1, sizeof(SettingsAppDescriptor)));
    teko_check(descriptor);
    descriptor->front_title = teko_string_alloc();
    descriptor->back_title = teko_string_alloc();
    descriptor->menu_extra = teko_string_alloc();
    descriptor->front_icon = teko_string_alloc();
    descriptor->back_icon = teko_string_alloc();
    descriptor->display_in_menu = true;
    return descriptor;
}

extern "C" void settings_app_descriptor_reset(SettingsAppDescriptor* descriptor) {
    teko_check(descriptor);
    for(TekoString* text : {descriptor->front_title, descriptor->back_title, descriptor->menu_extra,
                            descriptor->front_icon, descriptor->back_icon}) {
        teko_string_reset(text);
    }
    descriptor->display_in_menu = true;
}

extern "C" void settings_app_descriptor_free(SettingsAppDescriptor* descriptor) {
    teko_check(descriptor);
    for(TekoString* text : {descriptor->front_title, descriptor->back_title, descriptor->menu_extra,
                            descriptor->front_icon, descriptor->back_icon}) {
        teko_string_free(text);
    }
    free(descriptor);
}
