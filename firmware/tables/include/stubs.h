#pragma once

#include "applications.h"

#ifdef __cplusplus
extern "C" {
#endif

// Stand-ins for table rows whose bodies are not built yet. `records` is a null-terminated list of the record
// names the real body would publish, so that callers waiting on them can proceed.

/** Publishes the records, then serves an event loop for ever (a service never returns). */
int32_t velmora_stub_service(const char* name, const char* const* records);
/** Publishes the records and returns. */
void velmora_stub_hook(const char* const* records);
/** Publishes the records, logs that the app is missing and returns an error code. */
int32_t velmora_stub_app(const char* name, const char* const* records, void* context);
/** A settings app: fills the settings menu's descriptor when given one, else runs a screen that shows its name
 * until Back hands the screen back to the settings menu. */
int32_t velmora_stub_settings_app(const char* name, const char* appid, const char* const* records, void* context);
/** Tells the caller through the pipe that the command is missing. */
void velmora_stub_command(const char* name, PipeSide* pipe, TekoString* args, void* context);

#ifdef __cplusplus
}
#endif
