#include "apps_menu_control.h"

#include <core/check.h>
#include <core/record.h>

#include <cstdlib>

extern "C" {

void apps_menu_on_system_start(void) {
    auto* control = static_cast<AppsMenuControl*>(calloc(1, sizeof(AppsMenuControl)));
    teko_check(control);
    control->flags = teko_event_flag_alloc();
    teko_record_create(RECORD_APPS_MENU_CONTROL, control);
}

void apps_menu_forget_current_app(void) {
    auto* control = static_cast<AppsMenuControl*>(teko_record_open(RECORD_APPS_MENU_CONTROL));
    teko_event_flag_clear(control->flags, APPS_MENU_CONTROL_FLAG_RESUMABLE);
    teko_event_flag_set(control->flags, APPS_MENU_CONTROL_FLAG_FORGET);
    teko_record_close(RECORD_APPS_MENU_CONTROL);
}

} // extern "C"
