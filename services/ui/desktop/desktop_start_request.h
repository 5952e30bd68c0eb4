#pragma once

// One request to run an app: copied name and arguments, and whether the switch asked for it.

#include <stdbool.h>

typedef struct DesktopStartRequest DesktopStartRequest;

DesktopStartRequest* desktop_start_request_alloc(const char* name, const char* args, bool is_default);
void desktop_start_request_free(DesktopStartRequest* request);
const char* desktop_start_request_get_name(const DesktopStartRequest* request);
/** Null when the request came without arguments or with empty ones. */
const char* desktop_start_request_get_args(const DesktopStartRequest* request);
bool desktop_start_request_is_default(const DesktopStartRequest* request);
