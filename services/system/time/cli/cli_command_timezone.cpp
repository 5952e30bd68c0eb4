/*
 * Prints the configured zone or changes it. The service takes only complete settings, so a change
 * reads them all, replaces the zone and hands the record back. An unknown name changes nothing and
 * prints the list of zones.
 */
#include "time_cli_commands.h"

#include "time_service.h"

#include <core/record.h>
#include <core/teko_string.h>

#include <cstdio>

extern "C" void cli_command_timezone(PipeSide*, TekoString* args, void*) {
    auto* time = static_cast<Time*>(teko_record_open(RECORD_TIME));
    teko_string_trim(args, " \t\r\n");
    TimeSettings settings;
    time_get_settings(time, &settings);
    utz_zone_t zone;
    if(teko_string_empty(args)) {
        printf("%s", settings.timezone.name);
    } else if(utz_get_zone_by_name(teko_string_get_cstr(args), &zone)) {
        settings.timezone = zone;
        if(time_set_settings(time, &settings)) {
            printf("Timezone set OK, new timezone: %s", zone.name);
        } else {
            printf("Error saving timezone");
        }
    } else {
        printf("Invalid timezone. Possible values:\r\n");
        for(size_t i = 0; i < utz_zone_count(); i++) printf("%s\r\n", utz_zone_name(i));
    }
    teko_record_close(RECORD_TIME);
}
