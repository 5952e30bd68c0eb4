/*
 * Prints the local time or sets the real-time clock, depending on whether any text is left after
 * trimming. The clock is written directly through the hardware layer, while the local time comes
 * from the time service. The record stays open through all branches and is closed once at the end.
 */
#include "time_cli_commands.h"

#include "time_service.h"

#include <core/record.h>
#include <core/teko_string.h>
#include <teko_hal_rtc.h>

#include <cstdio>

extern "C" void cli_command_date(PipeSide*, TekoString* args, void*) {
    auto* time = static_cast<Time*>(teko_record_open(RECORD_TIME));
    teko_string_trim(args, " \t\r\n");
    char text[DATETIME_TIMESTAMP_TEXT_SIZE];
    if(teko_string_empty(args)) {
        LocalTime local = time_get_local_time(time);
        datetime_format_timestamp(&local, text);
        printf("%s", text);
    } else {
        DateTime parsed;
        if(!datetime_parse_timestamp(teko_string_get_cstr(args), &parsed)) {
            printf("Invalid datetime format, use ISO 8601 timestamp");
        } else if(parsed.date.year < 2000 || parsed.date.year > 2099) {
            // The clock keeps a two-digit year: 2100 would read back as 2000.
            printf("Invalid datetime, the year must be 2000 to 2099");
        } else {
            // The weekday from the date itself: the text does not carry it.
            DateTimeMs utc = {datetime_timestamp_to_datetime(datetime_datetime_to_timestamp(&parsed)), 0};
            teko_hal_rtc_set_datetime(&utc);
            // Asks the service again and does not echo the input, so the reply shows the new time
            // in the configured zone, whatever offset was typed.
            LocalTime local = time_get_local_time(time);
            datetime_format_timestamp(&local, text);
            printf("New datetime is: %s", text);
        }
    }
    teko_record_close(RECORD_TIME);
}
