/*
 * Keeps the time settings as JSON text in shared test variables: a load starts from the defaults
 * and applies the stored values through the schema, a save replaces the text only once serializing
 * has succeeded.
 */
#include "time_fixture.h"

// The settings file, in memory: loaded and saved through the real schema.
extern "C" void time_settings_load(TimeSettings* settings) {
    time_settings_defaults(settings);
    if(!time_test::g_has_file) return;
    cJSON* values = cJSON_Parse(time_test::g_values.c_str());
    setting_provider_internal_load(values, &time_settings_root, settings);
    cJSON_Delete(values);
}

extern "C" bool time_settings_save(const TimeSettings* settings) {
    if(time_test::g_save_fails) return false;
    cJSON* values = cJSON_CreateObject();
    bool ok = setting_provider_internal_save(values, &time_settings_root, settings);
    if(ok) {
        // cJSON allocates this text, so it is copied into g_values and then released.
        char* text = cJSON_PrintUnformatted(values);
        time_test::g_values = text;
        time_test::g_has_file = true;
        time_test::g_saves++;
        cJSON_free(text);
    }
    cJSON_Delete(values);
    return ok;
}
