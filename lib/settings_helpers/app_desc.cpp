/*
 * Creates, fills and frees settings app descriptors, and tells whether an arbitrary pointer is one
 * of them. alloc enters each new descriptor in a shared table and free takes it out, so
 * settings_app_descriptor_from_argument can answer by comparing addresses without reading what the
 * argument points to. The table is read and changed only inside critical sections, since
 * descriptors may be used from different threads.
 */
#include "settings_helpers/app_desc.h"

#include <core/check.h>
#include <core/critical.h>

#include <cstdlib>
#include <initializer_list>

namespace {

// The descriptors alive now. An entry gets either one of them or a start argument; only the address says which,
// so the live ones are known by address (the settings menu holds one per settings app while it lists them).
constexpr size_t kLiveMax = 32;
SettingsAppDescriptor* g_live[kLiveMax];

// Takes the first empty slot. With 32 descriptors alive, slot stays at kLiveMax, nothing is stored
// and the check fails; it stands after the critical section so that the section is left first.
void remember(SettingsAppDescriptor* descriptor) {
    size_t slot = kLiveMax;
    TEKO_CRITICAL_ENTER();
    for(size_t i = 0; i < kLiveMax && slot == kLiveMax; i++) {
        if(!g_live[i]) slot = i;
    }
    if(slot < kLiveMax) g_live[slot] = descriptor;
    TEKO_CRITICAL_EXIT();
    teko_check(slot < kLiveMax, "too many settings app descriptors");
}

void forget(SettingsAppDescriptor* descriptor) {
    TEKO_CRITICAL_ENTER();
    for(auto& live : g_live) {
        if(live == descriptor) live = nullptr;
    }
    TEKO_CRITICAL_EXIT();
}

} // namespace

extern "C" SettingsAppDescriptor* settings_app_descriptor_alloc(void) {
    auto* descriptor = static_cast<SettingsAppDescriptor*>(calloc(1, sizeof(SettingsAppDescriptor)));
    teko_check(descriptor);
    descriptor->front_title = teko_string_alloc();
    descriptor->back_title = teko_string_alloc();
    descriptor->menu_extra = teko_string_alloc();
    descriptor->front_icon = teko_string_alloc();
    descriptor->back_icon = teko_string_alloc();
    descriptor->display_in_menu = true;
    // Registered last, so a descriptor can be found only once its strings exist.
    remember(descriptor);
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
    // Must come before anything is freed, or the lookup could still return a descriptor whose
    // strings are gone.
    forget(descriptor);
    for(TekoString* text : {descriptor->front_title, descriptor->back_title, descriptor->menu_extra,
                            descriptor->front_icon, descriptor->back_icon}) {
        teko_string_free(text);
    }
    free(descriptor);
}

// The result stays usable only until that descriptor is freed, as the lookup takes no hold on it.
extern "C" SettingsAppDescriptor* settings_app_descriptor_from_argument(void* argument) {
    if(!argument) return nullptr;
    SettingsAppDescriptor* found = nullptr;
    TEKO_CRITICAL_ENTER();
    for(SettingsAppDescriptor* live : g_live) {
        if(live == argument) found = live;
    }
    TEKO_CRITICAL_EXIT();
    return found;
}

extern "C" void settings_app_descriptor_set(SettingsAppDescriptor* descriptor, const char* title,
                                            const char* front_icon, const char* back_icon) {
    // All texts are required; pass an empty string for no icon. display_in_menu is left as it was,
    // so a hidden descriptor stays hidden.
    teko_check(descriptor && title && front_icon && back_icon);
    teko_string_set_str(descriptor->front_title, title);
    teko_string_set_str(descriptor->back_title, title);
    teko_string_set_str(descriptor->front_icon, front_icon);
    teko_string_set_str(descriptor->back_icon, back_icon);
    teko_string_reset(descriptor->menu_extra);
}
