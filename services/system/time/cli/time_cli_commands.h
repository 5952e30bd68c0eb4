#pragma once

// The time service's commands; the command table calls them with standard output on the pipe.

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct PipeSide PipeSide;
typedef struct TekoString TekoString;

/** `date`: prints the local time, or sets the clock from an ISO 8601 time with an offset. */
void cli_command_date(PipeSide* pipe, TekoString* args, void* context);
/** `timezone`: prints the zone's name, or sets the zone named by the whole argument. */
void cli_command_timezone(PipeSide* pipe, TekoString* args, void* context);

#ifdef __cplusplus
}
#endif
